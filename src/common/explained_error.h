#pragma once

#include <exception>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace velarn {

/// Raises `error` with `advice` nested in it. Callers rely on the types and texts of Init's
/// exceptions, but a text such as "map::at" does not tell a person what to fix.
template <typename Error>
[[noreturn]] void ThrowExplained(const Error& error, const std::string& advice) {
  try {
    throw std::runtime_error(advice);
  } catch (const std::runtime_error&) {
    std::throw_with_nested(error);
  }
}

/// Returns `read()`, and adds `advice` to what it raises for a wrong configuration value.
template <typename Read>
auto ReadExplained(const std::string& advice, Read read) {
  try {
    return read();
  } catch (const nlohmann::json::type_error& error) {
    ThrowExplained(error, advice);
  } catch (const nlohmann::json::invalid_iterator& error) {
    ThrowExplained(error, advice);
  } catch (const std::out_of_range& error) {
    ThrowExplained(error, advice);
  }
}

}  // namespace velarn
