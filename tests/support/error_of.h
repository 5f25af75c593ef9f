#pragma once

#include <exception>
#include <string>

namespace velarn::test {

/// The text of the exception that `call` raises, followed by that of the one nested in it.
template <typename Error, typename Call>
std::string ErrorOf(Call call) {
  try {
    call();
  } catch (const Error& error) {
    try {
      std::rethrow_if_nested(error);
    } catch (const std::exception& nested) {
      return std::string(error.what()) + " / " + nested.what();
    }
    return error.what();
  }
  return "nothing was raised";
}

}  // namespace velarn::test
