#include "utils/config_convert.h"

#include <toml++/toml.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "common/log_message.h"
#include "common/text.h"

namespace velarn {
namespace {

using Json = nlohmann::json;

// Aliases of aliases let a few lines of YAML stand for more values than memory holds.
constexpr int kMaxYamlValues = 1'000'000;

// A stream opens a directory without complaint, and fails only when it is read.
bool IsDirectory(std::string_view path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

std::string TomlToJson(const toml::table& table) {
  std::ostringstream text;
  text << toml::json_formatter(table) << '\n';
  return text.str();
}

// The parser keeps the place of an error out of what(), which is all that most callers print.
toml::table ParseTomlFile(std::string_view path) {
  try {
    if (IsDirectory(path)) throw toml::parse_error("File is a directory", toml::source_region{});
    return toml::parse_file(path);
  } catch (const toml::parse_error& error) {
    std::string text = std::string(error.what()) + " (" + std::string(path);
    if (error.source().begin) text += ", line " + std::to_string(error.source().begin.line);
    throw toml::parse_error((text + ")").c_str(), error.source());
  }
}

bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), text) != words.end();
}

template <typename Integer>
std::optional<Integer> ParseInteger(std::string_view digits, int base) {
  Integer value = 0;
  const char* const end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<Json> ParseNumber(const std::string& text) {
  const std::string_view prefix = std::string_view(text).substr(0, 2);
  if (prefix == "0x" || prefix == "0o") {
    return ParseInteger<std::uint64_t>(text.substr(2), prefix == "0x" ? 16 : 8);
  }
  if (const auto value = ParseInteger<std::int64_t>(text, 10)) return *value;
  if (const auto value = ParseInteger<std::uint64_t>(text.substr(text[0] == '+'), 10)) {
    return *value;
  }
  std::istringstream stream(text);
  stream.imbue(std::locale::classic());
  if (double value = 0; stream >> value && stream.eof()) return value;
  return std::nullopt;
}

// Follows the core schema of YAML 1.2. JSON has no infinity or NaN: those become the strings that
// they become in a TOML file.
Json ConvertScalar(const YAML::Node& node) {
  const std::string& text = node.Scalar();
  const bool quoted = node.Tag() == "!" || node.Tag() == "tag:yaml.org,2002:str";
  if (quoted) return text;
  if (IsOneOf(text, {"true", "True", "TRUE"})) return true;
  if (IsOneOf(text, {"false", "False", "FALSE"})) return false;
  if (IsOneOf(text, {".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF"})) return "Infinity";
  if (IsOneOf(text, {"-.inf", "-.Inf", "-.INF"})) return "-Infinity";
  if (IsOneOf(text, {".nan", ".NaN", ".NAN"})) return "NaN";
  return ParseNumber(text).value_or(text);
}

Json ConvertNode(const YAML::Node& node, int depth, int& num_values) {
  if (depth > kMaxConfigDepth) {
    throw YAML::ParserException(node.Mark(), "an alias contains itself, or values nest too deeply");
  }
  if (++num_values > kMaxYamlValues) {
    throw YAML::ParserException(node.Mark(), "the document expands to too many values");
  }
  if (node.IsScalar()) return ConvertScalar(node);
  if (node.IsSequence()) {
    Json array = Json::array();
    for (const auto& element : node) array.push_back(ConvertNode(element, depth + 1, num_values));
    return array;
  }
  if (node.IsMap()) {
    Json object = Json::object();
    for (const auto& member : node) {
      object[member.first.as<std::string>()] = ConvertNode(member.second, depth + 1, num_values);
    }
    return object;
  }
  return nullptr;
}

// YAML::Load alone accepts a quote that is never closed, and ignores whatever follows the first
// value. An appended end marker exposes the one, and asking for a second document the other.
void RequireOneDocument(std::string_view text) {
  struct Handler : YAML::EventHandler {
    using Mark = const YAML::Mark&;
    using Text = const std::string&;
    void OnDocumentStart(Mark mark) override {
      if (++documents > 1) throw YAML::ParserException(mark, "unexpected text after the document");
    }
    void OnDocumentEnd() override {}
    void OnNull(Mark, YAML::anchor_t) override {}
    void OnAlias(Mark, YAML::anchor_t) override {}
    void OnScalar(Mark, Text, YAML::anchor_t, Text) override {}
    void OnSequenceStart(Mark, Text, YAML::anchor_t, YAML::EmitterStyle::value) override {}
    void OnSequenceEnd() override {}
    void OnMapStart(Mark, Text, YAML::anchor_t, YAML::EmitterStyle::value) override {}
    void OnMapEnd() override {}
    int documents = 0;
  } handler;
  std::istringstream stream(std::string(text) + "\n...\n");
  YAML::Parser parser(stream);
  parser.HandleNextDocument(handler);
  parser.HandleNextDocument(handler);
}

std::string YamlToJson(std::string_view text) {
  RequireOneDocument(text);
  int num_values = 0;
  return ConvertNode(YAML::Load(std::string(text)), 0, num_values).dump();
}

void LogUnknownType(const std::string& type) {
  SDK_LOG(ERROR) << "[Config] Unknown config type. Should be json, toml or yaml, but get: " << type;
}

}  // namespace

std::string ConvertContent(std::string_view content, std::string_view config_type) {
  const std::string type = ToLower(config_type);
  if (type == "toml") return TomlToJson(toml::parse(content));
  if (type == "yaml") return YamlToJson(content);
  if (type != "json") LogUnknownType(type);
  return std::string(content);
}

std::string ConvertFile(std::string_view path, std::string_view config_type) {
  const std::string type = ToLower(config_type);
  if (type == "toml") return TomlToJson(ParseTomlFile(path));
  if (type != "yaml" && type != "json") {
    LogUnknownType(type);
    return "";
  }
  std::ifstream file(std::string(path), std::ios::binary);
  if (!file || IsDirectory(path)) {
    SDK_LOG(ERROR) << "[Config]无法打开文件: " << path;
    return "";
  }
  return ConvertContent(std::string(std::istreambuf_iterator<char>(file), {}), type);
}

}  // namespace velarn
