/*
 * Checks the conversion of JSON, TOML and YAML configurations to JSON text. The tests cover
 * agreement between the formats, the typing of YAML scalars, input that is malformed, too deep or
 * would expand enormously, and the messages for files and types that cannot be used. Failures take
 * two forms: parse errors, and TOML files that cannot be read, raise an exception, while unknown
 * types and unreadable JSON or YAML files are logged.
 */
#include "utils/config_convert.h"

#include <gmock/gmock.h>
#include <toml++/toml.h>
#include <yaml-cpp/exceptions.h>

#include <nlohmann/json.hpp>

#include "support/error_of.h"
#include "support/recording_logger.h"
#include "support/temp_dir.h"

namespace velarn::test {
namespace {

using Json = nlohmann::json;
using testing::EndsWith;
using testing::HasSubstr;

// Opens, and then fails to be read.
constexpr const char* kUnreadable = "/proc/self/mem";

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(ConfigConvert, ThreeFormatsGiveOneValue) {
  // JSON has no infinity, so the other formats' -inf is expected as the string "-Infinity". The
  // quoted "12" has to stay a string in all three.
  const std::string json = R"({"name": "12",  "on": true, "far": "-Infinity",
      "net": {"a": [[1, -2], []], "b": [[1, -2], []], "size": 0.32, "small": 1e-7, "whole": 2.0}})";
  const std::string toml = R"(name = "12"
on = true
far = -inf
[net]
a = [[1, -2], []]
b = [[1, -2], []]
size = 0.32
small = 1e-7
whole = 2.0)";
  const std::string yaml = R"(name: "12"
on: true
far: -.inf
net:
  a: &list [[1, -2], []]
  b: *list
  size: 0.32
  small: 1e-7
  whole: 2.0)";
  const TempDir dir;
  // The mixed case of the type names shows that case is ignored.
  for (const auto& [type, text] : {std::pair{"Json", json}, {"TOML", toml}, {"yaml", yaml}}) {
    const std::string converted = ConvertFile(dir.Write("config", text), type);
    // As text, because JSON values take 2 and 2.0 for equal.
    EXPECT_EQ(Json::parse(converted).dump(), Json::parse(json).dump()) << type;
    EXPECT_EQ(ConvertContent(text, type), converted) << type;
  }
  // JSON is handed through without being parsed, even when it is malformed.
  EXPECT_EQ(ConvertContent("not { json", "json"), "not { json");
  EXPECT_THAT(ConvertContent(toml, "toml"), EndsWith("}\n"));
}

TEST(ConfigConvert, YamlScalarsAreTypedOnlyWhenPlain) {
  // Plain scalars become numbers, booleans or null: 007 is read as decimal 7, 0o17 as 1 * 8 + 7 =
  // 15, and the largest unsigned 64-bit integer keeps all its digits. Quotes or !!str force a
  // string, and text that only resembles a number, such as 1e or 0x, stays one.
  const std::pair<const char*, const char*> cases[] = {
      {"[+5, 007, 0x1F, 0o17, 18446744073709551615]", "[5,7,31,15,18446744073709551615]"},
      {"[.5, -1., 1E3, +2.5]", "[0.5,-1.0,1000.0,2.5]"},
      {"[True, false, null, ~]", "[true,false,null,null]"},
      {R"(['1', "true", 'null', !!str 2, ''])", R"(["1","true","null","2",""])"},
      {"[yes, 1.2.3, 1e, 0x, 4 5, inf, +-1]", R"(["yes","1.2.3","1e","0x","4 5","inf","+-1"])"},
      {"---\n{1: , a: {}}\n...\n", R"({"1":null,"a":{}})"},
  };
  for (const auto& [yaml, json] : cases) EXPECT_EQ(ConvertContent(yaml, "yaml"), json);
}

TEST(ConfigConvert, MalformedYamlRaises) {
  // Each letter from b to z lists the one before it four times, so z stands for 4^25 copies of a
  // string of 100,000 characters. The test can finish only if the converter gives up before
  // expanding them.
  std::string exploding = "a: &a " + std::string(100'000, 'x') + "\n";
  for (char name = 'b'; name <= 'z'; ++name) {
    const std::string alias = {'*', static_cast<char>(name - 1), ','};
    exploding += std::string{name} + ": &" + name + " [" + alias + alias + alias + alias + "]\n";
  }
  for (const char* yaml : {"a: [1, 2", "a: b: c", "a: *none", "a: 'open", "a: \"open\n", "[1]: 2",
                           "&a [*a]", "&a {b: *a}", "{a: 1}}", "[1] 2", ",", exploding.c_str()}) {
    EXPECT_THROW(ConvertContent(yaml, "yaml"), YAML::Exception) << yaml;
  }
}

TEST(ConfigConvert, DeepYamlRaisesButLongYamlLoads) {
  for (const auto& [open, close] : {std::pair{"[", "]"}, {"{a: ", "}"}}) {
    // At this depth a parser that recurses without a limit could exhaust the stack, so the
    // expected result is an exception.
    const std::string deep = "a: " + Repeat(open, 100'000) + Repeat(close, 100'000);
    EXPECT_THROW(ConvertContent(deep, "yaml"), YAML::ParserException) << open;
  }
  // These 2,000 items hold 4,000 nested collections, but none lies deep, so the limit must apply
  // to depth and not to their number.
  EXPECT_EQ(Json::parse(ConvertContent(Repeat("- {a: []}\n", 2000), "yaml")).size(), 2000U);
}

TEST(ConfigConvert, YamlMergeKeysRaise) {
  EXPECT_THAT(ErrorOf<YAML::ParserException>(
                  [] { ConvertContent("a: &a {shape: [1]}\nb: {<<: *a, dtype: bool}", "yaml"); }),
              HasSubstr("line 2, column 5: the merge key << is not supported"));
  // Quoted as a key, or used as a value, << is ordinary text.
  EXPECT_EQ(ConvertContent("'<<': <<", "yaml"), R"({"<<":"<<"})");
}

TEST(ConfigConvert, TomlErrorsNameTheirPlace) {
  const TempDir dir;
  // A syntax error is reported with its line, excessive depth with the file's name. A missing
  // file, a folder and a file that fails on reading raise the same exception type.
  const std::pair<std::string, const char*> cases[] = {
      {dir.Write("a.toml", "a = 1\nb = = 2"), "a.toml, line 2"},
      {dir.Write("deep.toml", Repeat("a.", 100'000) + "a = 1"), "deep.toml"},
      {dir.Path("none.toml"), "none.toml"},
      {".", "cannot read ."},
      {kUnreadable, kUnreadable}};
  for (const auto& [path, place] : cases) {
    // The init-capture gives the lambda its own name for path, since C++17 does not let it capture
    // a structured binding directly.
    const auto convert = [&path = path] {
      try {
        ConvertFile(path, "toml");
      } catch (const toml::parse_error& error) {
        EXPECT_THAT(error.source().path, testing::Pointee(path));
        // Passed on so that ErrorOf can check the text as well.
        throw;
      }
    };
    EXPECT_THAT(ErrorOf<toml::parse_error>(convert), EndsWith(place));
  }
}

TEST(ConfigConvert, DeepTomlRaisesHoweverItIsSpelled) {
  // One key of 1,000 parts opens 1,000 levels by itself, so 20 inline tables around such keys
  // reach 20,000. The other spellings go through arrays, quoted parts that are just a comma, and
  // one long dotted key.
  const std::string key = Repeat("a.", 999) + "a=";
  for (const std::string& toml :
       {"a=" + Repeat("{" + key, 20) + "1" + Repeat("}", 20),
        "a=" + Repeat("[\n{" + key, 2) + "1" + Repeat("}]", 2), Repeat("\",\".", 200'000) + "a=1",
        Repeat("a.", 10'000) + "a=1"}) {  // The deepest that is parsed.
    EXPECT_THAT(ErrorOf<toml::parse_error>([&] { ConvertContent(toml, "toml"); }),
                HasSubstr("nest too deeply"));
  }
  // Dots in a comment open no levels, so 2,000 of them do no harm.
  EXPECT_EQ(Json::parse(ConvertContent("#" + Repeat(".", 2000) + "\na.b=1", "toml"))["a"]["b"], 1);
}

TEST(ConfigConvert, LogsAnUnknownTypeAndAFileThatDoesNotOpen) {
  const auto logger = RecordingLogger::Install();
  EXPECT_EQ(ConvertContent("text", "XML"), "text");
  // The type is checked before the file is opened: this logs the unknown type and nothing about
  // the missing file. The leading space is not trimmed.
  EXPECT_EQ(ConvertFile("none", " toml"), "");
  EXPECT_EQ(ConvertFile("none", "yaml"), "");
  EXPECT_EQ(ConvertFile(".", "json"), "");
  EXPECT_EQ(ConvertFile(kUnreadable, "yaml"), "");
  const std::string unknown =
      "1 [Config] Unknown config type. Should be json, toml or yaml, but get: ";
  // The type appears in lower case in the message, although "XML" was passed.
  EXPECT_EQ(logger->Take(),
            (Lines{unknown + "xml - config_convert.cpp", unknown + " toml - config_convert.cpp",
                   "1 [Config]无法打开文件: none - config_convert.cpp",
                   "1 [Config]无法打开文件: . - config_convert.cpp",
                   "1 [Config]无法打开文件: /proc/self/mem - config_convert.cpp"}));
}

}  // namespace
}  // namespace velarn::test
