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

TEST(ConfigConvert, ThreeFormatsGiveOneValue) {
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
  for (const auto& [type, text] : {std::pair{"Json", json}, {"TOML", toml}, {"yaml", yaml}}) {
    const std::string converted = ConvertFile(dir.Write("config", text), type);
    // As text, because JSON values take 2 and 2.0 for equal.
    EXPECT_EQ(Json::parse(converted).dump(), Json::parse(json).dump()) << type;
    EXPECT_EQ(ConvertContent(text, type), converted) << type;
  }
  EXPECT_EQ(ConvertContent("not { json", "json"), "not { json");
  EXPECT_THAT(ConvertContent(toml, "toml"), EndsWith("}\n"));
}

TEST(ConfigConvert, YamlScalarsAreTypedOnlyWhenPlain) {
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

TEST(ConfigConvert, TomlErrorsNameTheirPlace) {
  const TempDir dir;
  std::string deep_key;
  for (int i = 0; i < 100'000; ++i) deep_key += "a.";
  const std::pair<std::string, const char*> cases[] = {
      {dir.Write("a.toml", "a = 1\nb = = 2"), "a.toml, line 2"},
      {dir.Write("deep.toml", deep_key + "a = 1"), "deep.toml"},
      {dir.Path("none.toml"), "none.toml"},
      {".", "cannot read ."}};
  for (const auto& [path, place] : cases) {
    EXPECT_THAT(ErrorOf<toml::parse_error>([&path = path] { ConvertFile(path, "toml"); }),
                EndsWith(place));
  }
}

TEST(ConfigConvert, LogsAnUnknownTypeAndAFileThatDoesNotOpen) {
  const auto logger = RecordingLogger::Install();
  EXPECT_EQ(ConvertContent("text", "XML"), "text");
  EXPECT_EQ(ConvertFile("none", " toml"), "");
  EXPECT_EQ(ConvertFile("none", "yaml"), "");
  EXPECT_EQ(ConvertFile(".", "json"), "");
  const std::string unknown =
      "1 [Config] Unknown config type. Should be json, toml or yaml, but get: ";
  EXPECT_EQ(logger->Take(),
            (Lines{unknown + "xml - config_convert.cpp", unknown + " toml - config_convert.cpp",
                   "1 [Config]无法打开文件: none - config_convert.cpp",
                   "1 [Config]无法打开文件: . - config_convert.cpp"}));
}

}  // namespace
}  // namespace velarn::test
