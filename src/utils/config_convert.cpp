#include "utils/config_convert.h"

#include <toml++/toml.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <locale>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "common/explained_error.h"
#include "common/log_message.h"
#include "common/text.h"

namespace velarn {
namespace {

using Json = nlohmann::json;

// Aliases of aliases let a few lines of YAML stand for more than memory holds.
constexpr std::size_t kMaxYamlBytes = 64 << 20;
constexpr std::size_t kBytesPerYamlValue = 64;

// The TOML parser limits the nesting of brackets, but recurses without limit on dotted keys. Only a
// second parser could tell their dots from others, so all count. The examples have under 100.
// A key of this many takes about 3 MB of stack, of the usual 8.
constexpr std::ptrdiff_t kMaxTomlDots = 10'000;

std::optional<std::string> ReadFile(std::string_view path) try {
  std::ifstream file(std::string(path), std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), {});
} catch (const std::ios::failure&) {
  return std::nullopt;  // It opens but cannot be read, as a directory does.
}

// Before the table is written out: its indentation grows with the square of the depth.
void RequireShallow(const toml::node& node, int depth) {
  if (depth > kMaxConfigDepth) throw toml::parse_error("Values nest too deeply", node.source());
  if (const toml::table* table = node.as_table()) {
    for (const auto& member : *table) RequireShallow(member.second, depth + 1);
  } else if (const toml::array* array = node.as_array()) {
    for (const toml::node& element : *array) RequireShallow(element, depth + 1);
  }
}

std::string TomlToJson(std::string_view text) {
  if (std::count(text.begin(), text.end(), '.') > kMaxTomlDots) {
    const std::string problem =
        Concat("More than ", kMaxTomlDots, " dots: keys may nest too deeply");
    throw toml::parse_error(problem.c_str(), toml::source_region{});
  }
  const toml::table table = toml::parse(text);
  RequireShallow(table, 0);
  std::ostringstream json;
  json << toml::json_formatter(table) << '\n';
  return json.str();
}

// Handlers expect the path in every error's source. The place is also told in words, because
// what(), which is all that most callers print, lacks it.
std::string TomlFileToJson(std::string_view path) {
  try {
    if (const auto text = ReadFile(path)) return TomlToJson(*text);
    throw toml::parse_error("File could not be opened for reading", toml::source_region{});
  } catch (const toml::parse_error& error) {
    toml::source_region source = error.source();
    source.path = std::make_shared<const std::string>(path);
    const std::string line = source.begin ? Concat(", line ", source.begin.line) : "";
    ThrowExplained(toml::parse_error(error.what(), source), Concat("cannot read ", path, line));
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
    const int base = prefix == "0x" ? 16 : 8;
    if (const auto value = ParseInteger<std::uint64_t>(text.substr(2), base)) return *value;
    return std::nullopt;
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

bool IsQuoted(const YAML::Node& scalar) {
  return scalar.Tag() == "!" || scalar.Tag() == "tag:yaml.org,2002:str";
}

// Follows the core schema of YAML 1.2. JSON has no infinity or NaN: those become the strings that
// they become in a TOML file.
Json ConvertScalar(const YAML::Node& node) {
  const std::string& text = node.Scalar();
  if (IsQuoted(node)) return text;
  if (IsOneOf(text, {"true", "True", "TRUE"})) return true;
  if (IsOneOf(text, {"false", "False", "FALSE"})) return false;
  if (IsOneOf(text, {".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF"})) return "Infinity";
  if (IsOneOf(text, {"-.inf", "-.Inf", "-.INF"})) return "-Infinity";
  if (IsOneOf(text, {".nan", ".NaN", ".NAN"})) return "NaN";
  return ParseNumber(text).value_or(text);
}

Json ConvertNode(const YAML::Node& node, int depth, std::size_t& bytes) {
  if (depth > kMaxConfigDepth) {
    throw YAML::ParserException(node.Mark(), "an alias contains itself, or values nest too deeply");
  }
  bytes += kBytesPerYamlValue + node.Scalar().size();
  if (bytes > kMaxYamlBytes) {
    throw YAML::ParserException(node.Mark(), "the document grows too large");
  }
  if (node.IsScalar()) return ConvertScalar(node);
  if (node.IsSequence()) {
    Json array = Json::array();
    for (const auto& element : node) array.push_back(ConvertNode(element, depth + 1, bytes));
    return array;
  }
  if (node.IsMap()) {
    Json object = Json::object();
    for (const auto& member : node) {
      // As an ordinary key it would leave out, without a word, all that it was to bring in.
      if (member.first.Scalar() == "<<" && !IsQuoted(member.first)) {
        throw YAML::ParserException(member.first.Mark(), "the merge key << is not supported");
      }
      bytes += member.first.Scalar().size();
      object[member.first.as<std::string>()] = ConvertNode(member.second, depth + 1, bytes);
    }
    return object;
  }
  return nullptr;
}

// YAML::Load alone accepts a quote that is never closed, and ignores whatever follows the first
// value. An appended end marker exposes the one, and asking for a second document the other.
// Before 0.7 it also recurses without limit, so the depth is counted on the way.
void RequireOneDocument(std::string_view text) {
  struct Handler : YAML::EventHandler {
    using Mark = const YAML::Mark&;
    using Text = const std::string&;
    using Style = YAML::EmitterStyle::value;
    void OnDocumentStart(Mark mark) override {
      if (++documents > 1) throw YAML::ParserException(mark, "unexpected text after the document");
    }
    void OnDocumentEnd() override {}
    void OnNull(Mark, YAML::anchor_t) override {}
    void OnAlias(Mark, YAML::anchor_t) override {}
    void OnScalar(Mark, Text, YAML::anchor_t, Text) override {}
    void OnSequenceStart(Mark mark, Text, YAML::anchor_t, Style) override { Descend(mark); }
    void OnSequenceEnd() override { --depth; }
    void OnMapStart(Mark mark, Text, YAML::anchor_t, Style) override { Descend(mark); }
    void OnMapEnd() override { --depth; }
    void Descend(Mark mark) {
      if (depth++ > kMaxConfigDepth) throw YAML::ParserException(mark, "values nest too deeply");
    }
    int documents = 0;
    int depth = 0;
  } handler;
  std::istringstream stream(std::string(text) + "\n...\n");
  YAML::Parser parser(stream);
  parser.HandleNextDocument(handler);
  parser.HandleNextDocument(handler);
}

std::string YamlToJson(std::string_view text) {
  RequireOneDocument(text);
  std::size_t bytes = 0;
  return ConvertNode(YAML::Load(std::string(text)), 0, bytes).dump();
}

void LogUnknownType(const std::string& type) {
  SDK_LOG(ERROR) << "[Config] Unknown config type. Should be json, toml or yaml, but get: " << type;
}

}  // namespace

std::string ConvertContent(std::string_view content, std::string_view config_type) {
  const std::string type = ToLower(config_type);
  if (type == "toml") return TomlToJson(content);
  if (type == "yaml") return YamlToJson(content);
  if (type != "json") LogUnknownType(type);
  return std::string(content);
}

std::string ConvertFile(std::string_view path, std::string_view config_type) {
  const std::string type = ToLower(config_type);
  if (type == "toml") return TomlFileToJson(path);
  if (type != "yaml" && type != "json") {
    LogUnknownType(type);
    return "";
  }
  if (const auto text = ReadFile(path)) return ConvertContent(*text, type);
  SDK_LOG(ERROR) << "[Config]无法打开文件: " << path;
  return "";
}

}  // namespace velarn
