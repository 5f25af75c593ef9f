/*
 * Checks which configurations and engines a detector accepts at Init, and what it logs or throws
 * for the others, for both algorithms. The tests start from a working setup, change it through a
 * JSON patch or a rewritten engine file, and run Init again. For a failure the fixture hands back
 * the logged lines and also attempts a scan, which has to be refused. The logger collects lines
 * until they are taken, so each case has to leave it empty for the next.
 */
#include <climits>

#include "support/detector_test.h"

namespace velarn::test {
namespace {

using testing::AllOf;
using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

// The leading digit is the level of the logged line. A successful Init may log problems of level
// 2, but none of level 0 or 1.
std::string MissingKey(const std::string& key) {
  return "1 [Detector] Invalid config file: missing key " + key + " - json_params_get.h";
}

class Initialisation : public testing::WithParamInterface<std::string>, public DetectorTest {
 protected:
  // Init succeeds once before each test, so a later failure also has to put a working detector out
  // of use.
  Initialisation() : DetectorTest(GetParam()) { EXPECT_TRUE(Init()); }

  // The working configuration with a merge patch on its section, where "layer" stands for the
  // member that sets up the index building.
  Json Patched(const std::string& text) const {
    // In a merge patch null removes a key, objects merge member by member, and anything else
    // replaces the old value. A patch that is no object at all, such as 7, replaces the whole
    // section.
    Json patch = Json::parse(text);
    if (patch.contains("layer")) patch[layer_key] = std::move(patch["layer"]);
    Json patched = config;
    SectionOf(patched).merge_patch(patch);
    return patched;
  }

  // The problems that a failing Init logs. The detector must refuse scans afterwards.
  Lines FailureOf(const Json& whole) {
    EXPECT_FALSE(InitFrom(whole));
    // Taken before the scan, because the scan logs lines of its own that would mix with those of
    // Init.
    Lines lines = logger->TakeProblems();
    ProcessStatus status;
    detector.ProcessingEigenCol(RandomPoints(100), &status);
    EXPECT_THAT(status.message, HasSubstr("Init has not succeeded"));
    logger->Take();
    return lines;
  }

  std::string Own(const std::string& text) const { return "0 [Detector] " + text + Suffix(); }

  const std::string layer_key = IsDsvt() ? "dsvt_input_layer" : "flattened_window_mapping";
  const std::string layer_class = IsDsvt() ? "DSVTInputLayer" : "FlattenedWindowMapping";
  const std::string detector_class = IsDsvt() ? "DSVTDetectorImpl" : "FlatFormerDetectorImpl";
};

TEST_P(Initialisation, ReadsItsKeysInOrderAndStopsAtTheFirstMissing) {
  // Empties one section, then adds its keys in the listed order. Before each addition Init must
  // name exactly the next key: with nothing there pointcloud_range is missing, and once that is
  // added voxel_size is. A different reading order would name another key, and the success at the
  // end shows that the list is complete.
  const auto expect_order = [&](const std::string& place, const std::string& keys,
                                const Lines& then) {
    const Json::json_pointer pointer("/" + GetParam() + place);
    Json growing = config;
    growing[pointer] = Json::object();
    std::istringstream list(keys);
    for (std::string key; list >> key; growing[pointer][key] = config[pointer][key]) {
      Lines expected = {MissingKey(key)};
      expected.insert(expected.end(), then.begin(), then.end());
      EXPECT_EQ(FailureOf(growing), expected);
    }
    EXPECT_TRUE(InitFrom(growing)) << place;
  };
  expect_order("/params",
               "pointcloud_range voxel_size max_input_points input_points_channel max_voxel_input "
               "max_point_per_voxel " +
                   std::string(IsDsvt() ? "max_set_num" : "max_group_num group_size") +
                   " output_rows output_cols num_classes " +
                   (IsDsvt() ? "min_set_num" : "min_group_num") + " min_voxel_num",
               {Own("init " + detector_class + " Params Unsuccessfully")});
  // A missing layer key gives three lines: one from the reader, one from the layer and one from
  // the detector that holds it.
  const std::string layer_failed = "init " + layer_class + " Params Unsuccessfully";
  expect_order("/" + layer_key,
               IsDsvt() ? "stage_num num_shifts max_voxel_input max_win_num flag_multi_thread "
                          "sparse_shape windows_shape set_info hybrid_factor shift_list"
                        : "num_shifts max_voxel_input max_group_num group_size flag_multi_thread "
                          "sparse_shape windows_shape",
               {"0 [Detector] " + layer_failed + " - " + layer_key + ".cpp", Own(layer_failed)});
  expect_order("/network/postprocess", "score_threshold iou_threshold iou_rectifier roi_range", {});
}

TEST_P(Initialisation, ReportsASectionThatIsAbsentOrMalformed) {
  // Each patch is paired with the complete list of lines it causes, in order. The list holding
  // just BUS is refused because three classes are configured.
  const std::pair<const char*, Lines> cases[] = {
      {R"({"params": null})",
       {MissingKey("params"), Own("init " + detector_class + " Params Unsuccessfully")}},
      {R"({"out_types": null})", {Own("toml config out_types is not properly set.")}},
      {R"({"out_types": "BUS"})", {Own("toml config out_types is not properly set.")}},
      {R"({"out_types": ["BUS"]})",
       {Own("toml config out_types size is not equal to num_classes.")}},
      {R"({"layer": null})",
       {MissingKey(layer_key), Own("init " + layer_class + " Params Unsuccessfully")}},
      {R"({"network": null})", {MissingKey("network")}},
      {R"({"network": {"postprocess": null}})", {MissingKey("postprocess")}},
      // A value that cannot work is looked at only after the engine has been loaded.
      {R"({"network": {"outputs": null}, "params": {"voxel_size": []}})",
       {"0 [TRTINFER] outputs must be a table. - trt_infer.cpp",
        Own("init " + detector_class + " Inference Unsuccessfully")}},
  };
  for (const auto& [patch, lines] : cases) EXPECT_EQ(FailureOf(Patched(patch)), lines) << patch;
  EXPECT_EQ(FailureOf({{"algorithm", GetParam()}}), Lines{MissingKey(GetParam())});

  // A value of the wrong JSON kind leaves Init as an exception instead of a false result, so
  // callers have to expect both.
  EXPECT_THROW(InitFrom(Patched("7")), Json::type_error);
  EXPECT_EQ(logger->TakeProblems(), Lines{Own(GetParam() + " param is not a map!")});
  EXPECT_THROW(InitFrom(Patched(R"({"network": []})")), Json::type_error);
  EXPECT_THROW(InitFrom(Patched(R"({"out_types": [1]})")), Json::type_error);
  // Three names pass the check of the count, so it is the lookup of Bus that fails: names are
  // case-sensitive.
  EXPECT_EQ(ErrorOf<std::out_of_range>(
                [&] { InitFrom(Patched(R"({"out_types": ["BUS", "Bus", "ART"]})")); }),
            "map::at / \"out_types\" holds Bus, which is no object type");
}

TEST_P(Initialisation, NamesTheKeyOfAValueThatCannotWork) {
  using Cases = std::vector<std::array<std::string, 3>>;  // Place, key, value.
  // The grid follows from range and voxel size. With cells of 1 by 1, a y range of 0.5 is less
  // than one cell, and 5e4 by 5e4 columns make 2.5e9 cells, more than INT_MAX, which is
  // 2,147,483,647.
  const Cases common = {{"params", "pointcloud_range", "[0, 0, 0, 9, 9]"},
                        {"params", "pointcloud_range", "[0, 0, 0, 9, 0.5, 9]"},
                        {"params", "pointcloud_range", "[9, 9, 0, 0, 0, 9]"},
                        {"params", "pointcloud_range", "[0, 0, 0, 5e4, 5e4, 9]"},
                        {"params", "voxel_size", "[1, 1]"},
                        {"params", "voxel_size", "[1, 0, 1]"},
                        {"params", "input_points_channel", "0"},
                        {"params", "max_voxel_input", "-1"},
                        {"params", "max_point_per_voxel", "0"},
                        {"params", "output_rows", "0"},
                        {"params", "output_cols", "10"},
                        {"network/postprocess", "iou_rectifier", "[0.5, 0.5]"},
                        {"network/postprocess", "roi_range", "[0, 0, 0, 9, 9]"},
                        {layer_key, "sparse_shape", "[60, 50]"},
                        {layer_key, "sparse_shape", "[60, 0, 1]"}};
  // Windows are listed once for each of the two shifts, so a single one is refused. A set has 36
  // places here, hence the refusal of 48. A shift of 2147483640 overflows an int as soon as it is
  // added to a row number above 7.
  const Cases dsvt = {{"params", "max_set_num", "0"},
                      {layer_key, "sparse_shape", "[60, 2e9, 9]"},
                      {layer_key, "windows_shape", "[[9, 9, 1]]"},
                      {layer_key, "windows_shape", "[[9, 9, 1], [9, 9]]"},
                      {layer_key, "windows_shape", "[[9, 9, 1], [9, 9, 0]]"},
                      {layer_key, "windows_shape", "[[9, 9, 1], [5e4, 5e4, 1]]"},
                      {layer_key, "set_info", "[36]"},
                      {layer_key, "set_info", "[48, 4]"},
                      {layer_key, "hybrid_factor", "[]"},
                      {layer_key, "shift_list", "[[0, 0, 0], [6, -1, 0]]"},
                      {layer_key, "shift_list", "[[0, 0, 0], [0, 2147483640, 0]]"}};
  const Cases flatformer = {{"params", "max_group_num", "0"},
                            {"params", "group_size", "0"},
                            {layer_key, "group_size", "68"},
                            {layer_key, "sparse_shape", "[2e7, 50, 1]"},
                            {layer_key, "windows_shape", "[9, 9]"},
                            {layer_key, "windows_shape", "[0, 9, 1]"},
                            {layer_key, "windows_shape", "[3e4, 3e4, 1]"}};
  for (const Cases& cases : {common, IsDsvt() ? dsvt : flatformer}) {
    for (const auto& [place, key, value] : cases) {
      // Each case starts from a fresh copy, and exactly one logged line is allowed, so the first
      // bad value has to end Init without follow-up messages.
      Json broken = config;
      SectionOf(broken)[Json::json_pointer("/" + place)][key] = Json::parse(value);
      EXPECT_THAT(FailureOf(broken), ElementsAre(HasSubstr(key))) << key << " = " << value;
    }
  }
}

// The sanitizer builds give this test its teeth.
TEST_P(Initialisation, NoExtremeNumberBreaksInitOrAScan) {
  const Eigen::MatrixXf points = RandomPoints(300);
  // Flattening gives pairs of JSON pointer and plain value, so numbers inside nested lists, such
  // as one extent of a window, are replaced one at a time too. The network section is left out.
  const Json numbers = config.flatten();
  for (const auto& [place, original] : numbers.items()) {
    if (!original.is_number() || place.find("/network/") != std::string::npos) continue;
    // INT_MAX - 100 still fits in an int but overflows after a small addition, while 1e300 fits in
    // neither an int nor a float.
    for (const double value : {-1e300, 0.0, 1.0, 40'000.0, INT_MAX - 100.0, 1e300}) {
      Json extreme = config;
      extreme[Json::json_pointer(place)] = value;
      const bool ready = InitFrom(extreme);
      // An empty list satisfies Each, so a silent Init counts as free of errors. The comparison
      // works both ways: success must log nothing worse than level 2, and failure must log
      // something worse.
      const bool no_error = testing::Value(logger->TakeProblems(), Each(StartsWith("2 ")));
      EXPECT_EQ(no_error, ready) << place << " = " << value;
      // Runs whether or not Init succeeded, because a detector in either state has to survive a
      // scan.
      detector.ProcessingEigenCol(points, nullptr);
      logger->Take();
    }
  }
}

TEST_P(Initialisation, LeavesKeysThatSteerNothingUnchecked) {
  // The first number of set_info stays at 36 because that one is checked, unlike the second.
  EXPECT_TRUE(InitFrom(Patched(R"({"params": {"max_input_points": -1}, "layer": {"stage_num": -1,
      "num_shifts": 0, "max_voxel_input": 1e12, "max_win_num": 0, "max_group_num": 0,
      "hybrid_factor": [0, 0, 0], "set_info": [36, -1]}})")));
}

TEST_P(Initialisation, ChecksEveryTensorOfTheEngine) {
  // Changes the configuration and writes the engine from it, so the two still agree and the
  // failure has to come from the detector comparing the tensor with its own needs.
  const auto with_engine = [&](const std::string& table, const std::string& name,
                               const Json& patch) {
    Json changed = config;
    SectionOf(changed)["network"][table].merge_patch({{name, patch}});
    WriteEngine(dir, changed);
    return changed;
  };
  for (const std::string table : {"inputs", "outputs"}) {
    for (const auto& [name, tensor] : SectionOf(config)["network"][table].items()) {
      EXPECT_THAT(FailureOf(with_engine(table, name, nullptr)),
                  ElementsAre(HasSubstr(name + " is not found")));
      EXPECT_THAT(FailureOf(with_engine(table, name, {{"dtype", "float16"}})),
                  ElementsAre(HasSubstr(name + " is float16, but must be " +
                                        tensor["dtype"].get<std::string>())));
      // The need is counted in elements. For a shape of [4, 11] the count is 44, and [1, 43] must
      // fail for being one element short.
      int count = 1;
      for (const int extent : tensor["shape"]) count *= extent;
      EXPECT_THAT(FailureOf(with_engine(table, name, {{"shape", {1, count - 1}}})),
                  ElementsAre(AllOf(HasSubstr(name + " holds " + std::to_string(count - 1)),
                                    HasSubstr("need " + std::to_string(count)))));
      if (tensor["dtype"] == "bool") {
        EXPECT_TRUE(InitFrom(with_engine(table, name, {{"dtype", "int8"}})));
      }
    }
  }
}

TEST_P(Initialisation, RequiresTheEnginesRowsToHaveTheConfiguredWidth) {
  const auto with_pred_box = [&](const std::vector<int>& shape) {
    SectionOf(config)["network"]["outputs"]["pred_box"]["shape"] = shape;
    WriteEngine(dir, config);
    return config;
  };
  // Extents of 1 are skipped when the row width is looked for, so [4, 11, 1] still has rows of 11.
  // With a single larger extent, as in [44] or [1, 48, 1], there is no width to compare and the
  // element count decides.
  const std::vector<int> allowed[] = {{9, 11}, {1, 4, 11}, {4, 11, 1}, {44}, {1, 48, 1}};
  for (const auto& shape : allowed) EXPECT_TRUE(InitFrom(with_pred_box(shape))) << Json(shape);
  // These shapes hold at least 44 values, so the count alone would let them pass. Read as rows of
  // 11, the second row of [4, 12] would begin at the last value of the first.
  const std::pair<std::vector<int>, std::string> refused[] = {
      {{4, 12}, "12"}, {{11, 4}, "4"}, {{1, 4, 12, 1}, "12"}};
  for (const auto& [shape, width] : refused) {
    EXPECT_THAT(FailureOf(with_pred_box(shape)),
                ElementsAre(AllOf(HasSubstr("pred_box has rows of " + width + " "),
                                  HasSubstr("output_cols is 11"))));
  }
}

TEST_P(Initialisation, AsksTheEngineWhetherItTakesTheShapesOfScans) {
  const std::string features = IsDsvt() ? "pillar_features" : "voxels";
  const std::string indices = IsDsvt() ? "set_voxel_inds_tensor_shift_1" : "flat2win";
  struct Case {
    const char* params;
    std::string input;
    Json shape;           // Of that input in the engine.
    std::string refused;  // Empty when the engine fits.
  };
  // An extent of -1 is dynamic in the engine. Besides the largest shape, Init tries one entry
  // fewer, which reveals an engine built for a fixed count: [2000,3,4] passes and [1999,3,4] is
  // refused. With max_voxel_input at 1 there is no smaller count to try, so a fixed [1] fits.
  const Case cases[] = {
      {R"({"max_point_per_voxel": 2})", features, {-1, 3, 4}, "[2000,2,4]"},
      {R"({"input_points_channel": 3})", features, {-1, 3, 4}, "[2000,3,3]"},
      {R"({"max_point_per_voxel": 2, "input_points_channel": 3})", features, {-1, -1, -1}, ""},
      {"{}", features, {2000, 3, 4}, "[1999,3,4]"},
      {"{}", indices, IsDsvt() ? Json{2, 200, 36} : Json{29, 69},
       IsDsvt() ? "[2,199,36]" : "[28,69]"},
      {"{}", "voxel_num_points", {2000, 1}, "[2000]"},
      {R"({"max_voxel_input": 1})", "voxel_num_points", Json::array({1}), ""},
  };
  const Json engine = Json::parse(dir.Read("engine.json"));
  for (const auto& [params, input, shape, refused] : cases) {
    Json changed = config;
    SectionOf(changed)["params"].update(Json::parse(params));
    // A fixed shape goes into the configuration as well, while with a dynamic one max_shape keeps
    // the configured extents.
    Json& largest = SectionOf(changed)["network"]["inputs"][input]["shape"];
    if (shape[0] != -1) largest = shape;
    Json changed_engine = engine;
    for (Json& binding : changed_engine["bindings"]) {
      if (binding["name"] == input) binding.update({{"shape", shape}, {"max_shape", largest}});
    }
    dir.Write("engine.json", changed_engine.dump());
    if (refused.empty()) {
      EXPECT_TRUE(InitFrom(changed)) << params;
    } else {
      EXPECT_THAT(FailureOf(changed), ElementsAre(StartsWith("1 [TensorRT] "),
                                                  HasSubstr(refused + " for input " + input)));
    }
  }
}

TEST_P(Initialisation, WarnsOfASparseShapeBelowTheGridWhereThatMergesWindows) {
  Params()["voxel_size"][2] = 3;  // The grid is now 60 by 50 by 2.
  // The flag tells whether a warning is due; Init succeeds either way. A depth of 1 is below the
  // grid's 2 and still merges nothing, whereas 49 rows for 50 do. With 59 columns only flatformer
  // warns.
  const std::pair<std::string, bool> cases[] = {{"[60,50,1]", false},
                                                {"[99,99,9]", false},
                                                {"[60,49,2]", true},
                                                {"[59,50,2]", !IsDsvt()},
                                                {"[9,9,2]", true}};
  for (const auto& [shape, warns] : cases) {
    LayerOf(config)["sparse_shape"] = Json::parse(shape);
    EXPECT_TRUE(InitFrom(config));
    const Lines lines = logger->TakeProblems();
    EXPECT_EQ(lines.size(), warns ? 1U : 0U) << shape;
    EXPECT_THAT(lines, Each(AllOf(StartsWith("2 [Detector] sparse_shape " + shape),
                                  HasSubstr("[60,50,2]"))));
  }
}

TEST_P(Initialisation, ReplacesItsDetectorOnlyForASupportedAlgorithm) {
  // Counted while one detector is live, so an equal count after the next Init shows that the
  // replaced detector gave back what it held.
  const int resources = host::CountLiveResources();
  // JSON is also YAML.
  EXPECT_TRUE(detector.Init(dir.Path("config"), logger, "yaml"));
  EXPECT_EQ(logger->Take()[0],
            "3 [Detector] algorithm [\"" + GetParam() + "\"] is created! - velarn_det.cpp");
  EXPECT_EQ(host::CountLiveResources(), resources);

  EXPECT_FALSE(InitFrom({{"algorithm", "other"}}));
  logger->Take();
  // The scan logs no problem, so the earlier detector is still in use. With a supported algorithm
  // and bad values, by contrast, FailureOf sees later scans refused.
  detector.ProcessingEigenCol(RandomPoints(100), nullptr);
  EXPECT_THAT(logger->TakeProblems(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Both, Initialisation, testing::Values("dsvt", "flatformer"));

}  // namespace
}  // namespace velarn::test
