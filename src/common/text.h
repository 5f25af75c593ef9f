#pragma once

#include <cctype>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>

namespace velarn {

inline std::string ToLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

/// The pieces as a stream prints them, whatever locale the application has set.
template <typename... Pieces>
std::string Concat(const Pieces&... pieces) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  (text << ... << pieces);
  return text.str();
}

}  // namespace velarn
