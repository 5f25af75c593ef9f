#pragma once

#include <string>
#include <string_view>

namespace velarn {

/// Values that nest deeper are refused: converting and printing them recurses, and would overflow
/// the stack.
inline constexpr int kMaxConfigDepth = 1000;

/// Turns a configuration into JSON text. `config_type` is "json" (returned unchecked), "toml" or
/// "yaml", in any letter case; any other is logged, and the content returned unchanged. Malformed
/// TOML raises toml::parse_error, malformed YAML raises YAML::Exception, and so does what exceeds
/// the limits that VelarnDetector::Init lists.
std::string ConvertContent(std::string_view content, std::string_view config_type);

/// The same for a file. An unknown type, or a JSON or YAML file that cannot be read, is logged and
/// gives "". A TOML file that cannot be read raises toml::parse_error. Every toml::parse_error has
/// `path` in its source().
std::string ConvertFile(std::string_view path, std::string_view config_type);

}  // namespace velarn
