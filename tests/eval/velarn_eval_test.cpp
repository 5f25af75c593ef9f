// Runs the real program, on the shared library and the configurations in examples/.
#include <gmock/gmock.h>
#include <sys/wait.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "street_scene.h"
#include "support/temp_dir.h"

namespace velarn::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

// Terminal sequences that hide and show the cursor. Output must end with the second, or the user's
// terminal stays without a cursor.
constexpr const char* kHide = "\033[?25l";
constexpr const char* kShow = "\033[?25h";

// One drawing of a progress bar, 50 cells wide. A lead of 16 gives 16 '=', then '>' and 33 blanks;
// a lead of 50 leaves no room for the arrow. The carriage return makes each frame overwrite the
// one before.
std::string Frame(int lead, const std::string& text) {
  std::string cells(50, ' ');
  for (int i = 0; i < 50 && i <= lead; ++i) cells[i] = i < lead ? '=' : '>';
  return "\r[" + cells + "] " + text;
}

// Runs the program in a shell with a temporary folder for its samples, results and output. Each
// test gets folders of its own.
class Program : public testing::Test {
 protected:
  Program() {
    fs::create_directory(data);
    fs::create_directory(results);
  }

  // Returns the exit status, and fills `out` and `err`.
  int Run(const std::vector<std::string>& arguments) {
    // The program starts in the project's root so that paths such as examples/dsvt.toml resolve.
    // Each argument stands in single quotes, so it must not contain one.
    std::string command = "cd '" VELARN_ROOT "' && " VELARN_EVAL_COMMAND;
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    command += " >'" + dir.Path("out") + "' 2>'" + dir.Path("err") + "'";
    const int status = std::system(command.c_str());
    out = dir.Read("out");
    err = dir.Read("err");
    // An exit status keeps eight bits, so a program that returns -1 is seen here as 255.
    return WEXITSTATUS(status);
  }

  int Run() { return Run({"examples/dsvt.toml", data, results}); }

  // The example's configuration with one piece of text replaced. Returns the file's path.
  std::string EditedConfig(const std::string& from, const std::string& to) const {
    std::ifstream file(VELARN_ROOT "/examples/dsvt.toml");
    std::string text(std::istreambuf_iterator<char>(file), {});
    // Replaces the first occurrence only. When `from` is not in the file, replace throws
    // std::out_of_range, so a test cannot go on with an unedited configuration.
    return dir.Write("edited.toml", text.replace(text.find(from), from.size(), to));
  }

  // Too few points for the detector, which refuses them.
  void AddTinySample(const std::string& name) const {
    example::WriteSample({Eigen::MatrixXf::Zero(2, 4), {}}, data, name);
  }

  // Throws when the file is no JSON or lacks a member. The result is null, not an empty list, when
  // there are no boxes.
  Json Boxes(const std::string& name) const {
    return Json::parse(dir.Read("results/" + name + ".json")).at("lidar").at("detected_objs");
  }

  // Must stay ahead of `data` and `results`, whose initializers use it.
  const TempDir dir;
  const std::string data = dir.Path("data");
  const std::string results = dir.Path("results");
  std::string out;
  std::string err;
};

bool IsAt(const Json& box, const example::PlacedObject& object) {
  const auto triple = [&](const char* key) {
    const Json& values = box["psr"][key];
    return Eigen::Vector3f(values["x"].get<float>(), values["y"].get<float>(),
                           values["z"].get<float>());
  };
  // The sine of the yaw difference also vanishes at half a turn, so a box that faces backwards
  // still matches. The limit of 0.05 allows about 3 degrees.
  return box["obj_type"] == object.type && (triple("position") - object.center).norm() < 0.1F &&
         (triple("scale") - object.size).norm() < 0.2F &&
         std::abs(std::sin(triple("rotation").z() - object.yaw)) < 0.05F;
}

TEST_F(Program, FindsThePlacedObjectsWithEitherAlgorithm) {
  const example::Scene scenes[] = {example::MakeStreetScene(1), example::MakeStreetScene(2)};
  for (const int i : {0, 1}) WriteSample(scenes[i], data, std::to_string(i));
  for (const std::string algorithm : {"dsvt", "flatformer"}) {
    // A fourth argument must do no harm. The second algorithm writes over the results of the
    // first.
    ASSERT_EQ(Run({"examples/" + algorithm + ".toml", data, results, "ignored"}), 0) << err;
    for (const int i : {0, 1}) {
      const Json boxes = Boxes(std::to_string(i));
      // With equal counts, a match for each placed object below leaves no room for spurious boxes,
      // as long as the objects lie apart.
      ASSERT_EQ(boxes.size(), scenes[i].objects.size());
      EXPECT_EQ(boxes[0]["type_probs"].size(), algorithm == "dsvt" ? 3U : 0U);
      for (const example::PlacedObject& object : scenes[i].objects) {
        EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(),
                                [&](const Json& box) { return IsAt(box, object); }))
            << algorithm << ": " << object.type << " at " << object.center.transpose();
      }
    }
  }
}

TEST_F(Program, DrawsItsBarsAndSucceedsThoughScansAreRefused) {
  for (const char* name : {"a_long", "b", "c"}) AddTinySample(name);
  EXPECT_EQ(Run(), 0);
  // With three samples the bar stands at 50/3 = 16, 100/3 = 33 and 50. The five blanks after "b"
  // cover the rest of "a_long", which would otherwise stay on the screen.
  std::string expected = kHide + Frame(16, "Load data: a_long") + Frame(33, "Load data: b     ") +
                         Frame(50, "Load data: c") + Frame(50, "Load data: c\n") + kHide;
  // These bars are drawn before each step, not after it, so they start at 0 and their closing line
  // repeats 33.
  for (const std::string text : {"Inference", "Saving result"}) {
    expected += Frame(0, text) + Frame(16, text) + Frame(33, text) + Frame(33, text + "\n");
  }
  EXPECT_EQ(out, expected + kShow);
  EXPECT_THAT(err, HasSubstr("[No logger found!] [Detector] preprocess invalid input:"));
  // A refused scan still gets a result file, one without boxes.
  EXPECT_EQ(Boxes("c"), nullptr);
}

TEST_F(Program, GoesOnAfterLostWorkButEndsWith255) {
  const std::string sample = data + "/b.json";
  const std::string points = data + "/b.pcd";
  const std::string result = results + "/b.json";
  const auto as_directory = [](const std::string& path) {
    fs::remove(path), fs::create_directory(path);
  };
  const auto as_link = [](const std::string& path, const std::string& target) {
    fs::remove(path), fs::create_symlink(target, path);
  };
  const std::string unreadable = "/proc/self/mem";  // Opens, and then fails to be read.
  const std::string no_sample = "Failed to open \"" + sample + "\"\n";
  const std::string no_points = "[PCD Loader] Couldn't open file ! " + points + "\n";
  const std::string no_result = "Failed to write " + result + ": ";
  struct Case {
    std::function<void()> damage;
    std::string message;
    std::vector<bool> written;  // For the samples a, b and c.
  };
  // Sample b is damaged in each case. A sample file that cannot be read costs only b, but one with
  // malformed JSON also ends the loading, so c is missing too. Lost points still leave a result
  // for b. Cutting one byte off the points file leaves 1 whole point of 2.
  const Case cases[] = {
      {[&] { as_directory(sample); }, no_sample, {true, false, true}},
      {[&] { as_link(sample, "none"); }, no_sample, {true, false, true}},
      {[&] { as_link(sample, unreadable); }, no_sample, {true, false, true}},
      {[&] { fs::resize_file(sample, 0); }, "JSON parse error: ", {true, false, false}},
      {[&] { dir.Write("data/b.json", "{}"); }, "JSON parse error: ", {true, false, false}},
      {[&] { fs::remove(points); }, no_points, {true, true, true}},
      {[&] { as_link(points, unreadable); }, no_points, {true, true, true}},
      {[&] { fs::resize_file(points, fs::file_size(points) - 1); },
       "[PCD Loader] the body ends after 1 of 2 points: " + points + "\n",
       {true, true, true}},
      {[&] { as_directory(result); }, no_result + "Is a directory\n", {true, false, true}},
      {[&] { as_link(result, "/dev/full"); },
       no_result + "No space left on device\n",
       {true, false, true}},
  };
  for (const auto& [damage, message, expected] : cases) {
    // Rebuilt for each case, because the damage leaves directories and links behind.
    for (const std::string& folder : {data, results})
      fs::remove_all(folder), fs::create_directory(folder);
    for (const char* name : {"a", "b", "c"}) AddTinySample(name);
    // Comes after the samples are written, as it alters their files, and before the run.
    damage();
    EXPECT_EQ(Run(), 255) << message;
    EXPECT_THAT(err, HasSubstr(message));
    EXPECT_THAT(out, EndsWith(kShow));
    std::vector<bool> written;
    // is_regular_file follows links, so neither a directory nor a link to /dev/full counts as a
    // written result.
    for (const std::string name : {"a", "b", "c"})
      written.push_back(fs::is_regular_file(results + "/" + name + ".json"));
    EXPECT_EQ(written, expected) << message;
  }
}

TEST_F(Program, CountsARefusalAsLostWorkUnlessTheSceneIsEmpty) {
  WriteSample(example::MakeStreetScene(1), data, "crowded");
  AddTinySample("empty");
  // Lowers the limit so far that the street scene exceeds it, while the tiny sample is turned away
  // for having too few points. Only the first counts as lost work, yet both get a result without
  // boxes.
  EXPECT_EQ(Run({EditedConfig("max_set_num = 4000", "max_set_num = 9"), data, results}), 255);
  EXPECT_THAT(err, HasSubstr("\nFailed to process crowded: [Detector] scan refused: it has "));
  EXPECT_THAT(err, Not(HasSubstr("Failed to process empty")));
  EXPECT_EQ(Boxes("crowded"), nullptr);
  EXPECT_EQ(Boxes("empty"), nullptr);
}

TEST_F(Program, WritesThroughLinksButNeverOverASampleFile) {
  for (const char* name : {"a", "b", "c", "d"}) AddTinySample(name);
  // Four ways in which a result path can lead to another file. For a it is a link to a's sample,
  // and for c it is the very file that the sample links to. For b it is a hard link to the sample
  // of d, so neither names nor resolved paths reveal the clash. Only d's link leads to a file that
  // is no sample, and is written through.
  fs::create_symlink(data + "/a.json", results + "/a.json");
  fs::rename(data + "/c.json", results + "/c.json");
  fs::create_symlink(results + "/c.json", data + "/c.json");
  fs::create_symlink(dir.Write("elsewhere", ""), results + "/d.json");
  fs::create_hard_link(data + "/d.json", results + "/b.json");
  EXPECT_EQ(Run(), 255);
  for (const std::string name : {"a", "b", "c"}) {
    EXPECT_THAT(err, HasSubstr(results + "/" + name + ".json: it is one of the sample files\n"));
    // The member "points_path" belongs to a sample, so finding it shows that no result replaced
    // the content.
    EXPECT_THAT(dir.Read("results/" + name + ".json"), HasSubstr("points_path"));
  }
  EXPECT_THAT(dir.Read("elsewhere"), HasSubstr("detected_objs"));

  // A sample file that is not loaded is kept too.
  dir.Write("data/d.json", "malformed");
  EXPECT_EQ(Run(), 255);
  EXPECT_EQ(dir.Read("data/d.json"), "malformed");
}

TEST_F(Program, StopsBeforeLoadingAndSaysWhatToFix) {
  AddTinySample("a");
  fs::create_directory_symlink(data, dir.Path("link"));
  const std::string config = "examples/dsvt.toml";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{config, data}, "velarn_eval <config_file> <data_path> <save_path>"},
      {{dir.Write("empty.toml", ""), data, results}, "Failed to init detector"},
      {{dir.Write("broken.toml", "\na = ="), data, results}, "broken.toml, line 2"},
      {{EditedConfig("VEHICLE", "CAR"), data, results}, "\"out_types\" holds CAR"},
      {{config, dir.Path("none"), results}, dir.Path("none")},
      {{config, data, dir.Path("none")}, "save_path is not a directory"},
      {{config, data, data + "/a.json"}, "save_path is not a directory"},
      {{config, data, dir.Path("link/../link/")}, "save_path must differ"},
  };
  for (const auto& [arguments, message] : cases) {
    EXPECT_EQ(Run(arguments), 255) << message;
    // The search starts before the final newline. For "a\nb\n" it finds the one at index 1 and
    // yields "b\n"; with a single line, npos + 1 wraps to 0 and the whole text is taken.
    const std::string last_line = err.substr(err.rfind('\n', err.size() - 2) + 1);
    EXPECT_THAT(last_line, HasSubstr(message));
    // The cursor is hidden when the first bar starts, so its absence shows that loading never
    // began.
    EXPECT_THAT(out, Not(HasSubstr(kHide)));
  }
}

}  // namespace
}  // namespace velarn::test
