/*
 * Drives TRTInfer against a host platform whose steps can be made to fail, and checks results,
 * exceptions and exact log lines. The fixture holds a matching pair of JSON descriptions, one of
 * the engine and one of the network; a test changes either, then initializes from both. The early
 * tests cover loading and its errors, the later ones running: setting dimensions, copying in,
 * enqueueing, synchronizing and copying out. The log is shared by the steps of a test, so taking
 * the lines also clears them for the next check.
 */
#include "inference/trt/trt_infer.h"

#include <sys/stat.h>

#include <filesystem>

#include "inference/trt/util.h"
#include "support/host_test.h"

namespace velarn::test {
namespace {

using host::Step;
using infer::tensorrt::TRTInfer;
using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// The leading 0 is the log level and the tail is the source file, so expected lines match the
// logger's format in full.
std::string Failure(const std::string& text) { return "0 [TRTINFER] " + text + " - trt_infer.cpp"; }

class Inference : public HostTest {
 protected:
  // Applies a JSON merge patch to a copy of the network, so a null in the patch removes the key
  // and an array replaces the old value whole. The engine file is written anew on each call, which
  // lets a test edit the engine member first.
  bool Init(TRTInfer& target, const char* network_patch = "{}") {
    Json patched = network;
    patched.merge_patch(Json::parse(network_patch));
    dir.Write("engine", engine.dump());
    return target.Init(patched.dump(), "JSON");
  }

  // The instance is destroyed on return, so a successful call covers release as well as loading.
  bool TryInit(const char* network_patch = "{}") {
    TRTInfer fresh;
    return Init(fresh, network_patch);
  }

  // The order of the bindings differs from that of their names.
  Json engine = R"({"format": "velarn-host-engine/1", "model": "zeros", "bindings": [
      {"name": "z", "input": true, "dtype": "int32", "shape": [-1, 2], "max_shape": [4, 2]},
      {"name": "out", "input": false, "dtype": "float32", "shape": [2]},
      {"name": "a", "input": true, "dtype": "float16", "shape": []}]})"_json;
  // Both spellings of a type occur, such as I4 and float32, and the extent 3.9 is read as 3. Names
  // that the engine lacks, here not_in_engine and unknown, must not stop the loading. Listing z as
  // dynamic lets its 3 stand against the engine's -1.
  Json network = {
      {"engine", dir.Path("engine")},
      {"inputs", R"({"z": {"shape": [3.9, 2], "dtype": "I4"}, "a": {"shape": [], "dtype": "F2"},
                     "not_in_engine": {"shape": [1], "dtype": "bool"}})"_json},
      {"outputs", R"({"out": {"shape": [2], "dtype": "float32"}})"_json},
      {"dynamic_shapes", {"z", "out", "unknown"}}};
  TRTInfer trt;
};

TEST_F(Inference, LoadsAnEngineAndLooksUpItsTensors) {
  ASSERT_TRUE(Init(trt));
  // The lines follow the order of the engine's bindings, not that of the names.
  EXPECT_EQ(logger->Take(),
            (Lines{"3 [TRTINFER] Loading engine from " + dir.Path("engine") + " - trt_infer.cpp",
                   "3 [TRTINFER] Input: z [3, 2, ] - trt_infer.cpp",
                   "3 [TRTINFER] Output: out [2, ] - trt_infer.cpp",
                   "3 [TRTINFER] Input: a [] - trt_infer.cpp"}));
  EXPECT_EQ(trt.GetNumInputs(), 2U);
  EXPECT_EQ(trt.GetNumOutputs(), 1U);
  EXPECT_EQ(trt.GetInputName(trt.GetInputIndex("a")), "a");
  EXPECT_EQ(trt.GetOutputName(trt.GetOutputIndex("out")), "out");
  // The rank is 2, so the 99 after the two extents must not count in the comparison.
  EXPECT_EQ(trt.GetInputInfo("z"), (infer::TensorInfo{2, {3, 2, 99}, infer::DType::INT32}));
  // Indices are those of the bindings: out sits at 1, between the inputs z and a, so 1 names no
  // input although there are two.
  EXPECT_THROW(trt.GetInputName(1), std::out_of_range);
  EXPECT_EQ(trt.GetInputHostPtr("out"), nullptr);
  EXPECT_EQ(trt.GetOutputHostPtr("z"), nullptr);
  EXPECT_EQ(logger->Take(), (Lines{Failure("input name out is not found."),
                                   Failure("output name z is not found.")}));
  // The platform complains about a wrong order of release.
  EXPECT_TRUE(TryInit());
  EXPECT_EQ(logger->TakeProblems(), Lines{});
}

TEST_F(Inference, RefusesANetworkThatIsIncompleteOrDiffersFromTheEngine) {
  const std::string inputs_differ = Failure("inputs config is not consistent with model.");
  // Each patch is paired with the problems it must log, in order. With the inputs empty, a is
  // reported and z is not: the check goes by name and stops at the first mismatch. Without
  // dynamic_shapes, z's 3 is held against the engine's -1 and differs.
  const std::pair<const char*, Lines> cases[] = {
      {R"({"inputs": null})", {Failure("inputs must be a table.")}},
      {R"({"outputs": null})", {Failure("outputs must be a table.")}},
      {R"({"engine": null})", {Failure("network has no key engine.")}},
      {R"({"engine": "."})", {Failure("engine . is a directory, not a file.")}},
      {R"({"inputs": []})", {Failure("input/output (a) is not in toml config."), inputs_differ}},
      {R"({"dynamic_shapes": null})",
       {Failure("input/output (z) shape: [3, 2, ]\ndata dtype int32\n / shape: [-1, 2, ]\n"
                "data dtype int32\n is not the same as toml config."),
        inputs_differ}},
      {R"({"outputs": {"out": {"dtype": "I1"}}})",
       {Failure("input/output (out) shape: [2, ]\ndata dtype int8\n / shape: [2, ]\n"
                "data dtype float32\n is not the same as toml config."),
        Failure("outputs config is not consistent with model.")}},
  };
  for (const auto& [patch, lines] : cases) {
    EXPECT_FALSE(TryInit(patch)) << patch;
    EXPECT_EQ(logger->TakeProblems(), lines) << patch;
  }
  // The text is not valid JSON, yet only the type is reported: the type is checked before the text
  // is parsed.
  EXPECT_FALSE(trt.Init("not parsed", "toml"));
  EXPECT_EQ(logger->Take(), Lines{"0 [Detector] config_type is not json - trt_infer.cpp"});
}

TEST_F(Inference, RaisesForAMalformedNetworkAndSaysWhere) {
  // Each row gives a patch, a part of the error text and the place the message must name. Some
  // rows hold two mistakes to pin the order of reading: a numeric engine is reported before the
  // absent inputs, and a bad extent before the unknown dtype.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"[]", "type_error.305", "\"network\""},
      {R"({"engine": 1, "inputs": null})", "type_error.302", "\"engine\""},
      {R"({"dynamic_shapes": "z"})", "type must be array", "\"dynamic_shapes\""},
      {R"({"inputs": [1]})", "invalid_iterator.207", "\"inputs\""},
      {R"({"inputs": {"z": 1}})", "type_error.305", "tensor z"},
      {R"({"inputs": {"z": {"dtype": null, "shape": null}}})", "type must be string", "tensor z"},
      {R"({"inputs": {"z": {"shape": ["1"], "dtype": "?"}}})", "type must be number", "tensor z"},
      {R"({"inputs": {"z": {"dtype": "INT32"}}})", "map::at", "tensor z"},
      {R"({"inputs": {"z": {"shape": [1, 1, 1, 1, 1, 1, 1, 1, 1]}}})", "8 extents", "tensor z"},
  };
  for (const auto& [patch, text, place] : cases) {
    // The init-capture makes a plain variable of patch, because a C++17 lambda cannot capture a
    // structured binding.
    EXPECT_THAT(ErrorOf<std::exception>([&, patch = patch] { TryInit(patch); }),
                AllOf(HasSubstr(text), HasSubstr(place)));
  }
  // Adding the place to the message must keep the exception's own type, or callers that catch by
  // type would miss it.
  EXPECT_THROW(TryInit(R"({"inputs": [1]})"), Json::invalid_iterator);
  EXPECT_THROW(TryInit(R"({"inputs": {"z": {"dtype": ""}}})"), std::out_of_range);
  // Set directly, because a null in a merge patch would delete z instead of giving it a null
  // value.
  network["inputs"]["z"] = nullptr;
  logger->Take();
  EXPECT_THROW(TryInit(), Json::type_error);
  EXPECT_EQ(logger->Take(), (Lines{Failure("inputs (z) must have value."),
                                   Failure("inputs (z) must have shape.")}));
}

TEST_F(Inference, RaisesForAnEngineFileThatIsMissingOrDoesNotOpen) {
  EXPECT_EQ(ErrorOf<std::invalid_argument>([&] { TryInit(R"({"engine": "none"})"); }),
            "engine file not found");
  EXPECT_EQ(
      logger->TakeProblems(),
      (Lines{Failure("Could not find file in none"),
             Failure("current directory is \"" + std::filesystem::current_path().string() + '"'),
             Failure("engine file not found in none")}));
  // Not even root can open a socket as a file.
  network["engine"] = dir.Path("socket");
  // The socket exists and is not a directory, so it fails only at the opening.
  ASSERT_EQ(mknod(dir.Path("socket").c_str(), S_IFSOCK | 0600, 0), 0);
  EXPECT_THAT(ErrorOf<std::length_error>([&] { TryInit(); }), HasSubstr(dir.Path("socket")));
}

TEST_F(Inference, EndsTheProcessWithoutAShapeOrAStream) {
  // Without a logger the messages go to stderr, which is where EXPECT_EXIT looks for its pattern.
  // The status 255 is what exit(-1) leaves.
  SetSdkLogger(nullptr);
  EXPECT_EXIT(TryInit(R"({"outputs": {"out": {"shape": 2}}})"), testing::ExitedWithCode(255),
              R"(inputs \(out\) must have shape.*ptr shape is null)");
  host::FailNext(Step::kStreamCreation);
  EXPECT_EXIT(TryInit(), testing::KilledBySignal(SIGABRT), "\\] 2 - util.h");
}

TEST_F(Inference, FailsCleanlyWhenThePlatformDoes) {
  for (const Step step : {Step::kRuntimeCreation, Step::kContextCreation, Step::kDimensionQuery}) {
    host::FailNext(step);
    EXPECT_FALSE(TryInit());
    EXPECT_THAT(logger->Take(), Contains(StartsWith("0 [TRTINFER] ")));
  }
  // Three tensors with a host and a device half each make six allocations; each one fails in turn.
  for (int successes = 0; successes < 6; ++successes) {
    host::FailNext(Step::kAllocation, successes);
    EXPECT_THROW(TryInit(), std::bad_alloc);
  }
  // The file then holds a JSON string instead of an object. Three layers report it in turn: the
  // platform, the helper that creates the engine, and TRTInfer.
  engine = "not an engine";
  EXPECT_FALSE(TryInit());
  EXPECT_THAT(logger->TakeProblems(),
              ElementsAre(StartsWith("1 [TensorRT] the file is not an engine of the host platform"),
                          "1 ERROR: creating CUDA Engine.\n - util.cpp", StartsWith("0 ")));
}

TEST_F(Inference, ElementCountsNeverWrap) {
  const auto init_with = [&](const Json& shape) {
    // Engine and network get the same shape, so the consistency check passes and the size
    // arithmetic is reached. Binding 1 is out.
    engine["bindings"][1]["shape"] = network["outputs"]["out"]["shape"] = shape;
    return TryInit();
  };
  EXPECT_THROW(init_with({65536, 65536}), std::bad_alloc);  // 0 in 32 bits.
  // The count is 2^30 * 2^30 * 4 = 2^62, which fits 64 bits; at four bytes each it becomes 2^64,
  // which does not.
  EXPECT_FALSE(init_with({1 << 30, 1 << 30, 4}));           // Only the bytes overflow.
  EXPECT_THAT(logger->TakeProblems(), ElementsAre(HasSubstr("(out) [1073741824, ")));

  engine["bindings"][1]["shape"] = network["outputs"]["out"]["shape"] = {2};
  testing::internal::CaptureStderr();
  // As z is no longer dynamic, its -1 must equal the engine's -1, which it does. The count is then
  // -1 * 2 = -2, hence the message and the empty buffer.
  EXPECT_TRUE(Init(trt, R"({"dynamic_shapes": [], "inputs": {"z": {"shape": [-1, 2]}}})"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Dims numel is negative\n");
  EXPECT_FALSE(trt.Infer());                 // No dimensions yet.
  EXPECT_FALSE(trt.Infer({"z"}, {{1, 2}}));  // They do not fit the empty buffer.
}

TEST_F(Inference, HandsWholeBuffersAndThisCallsDimensionsToTheEngine) {
  ASSERT_TRUE(Init(trt));
  host::RecordInputs();
  host::SetOutputRows({1.5, 2.5});
  // z was configured as 3 x 2 int32, which is 24 bytes. The run below announces only 1 x 2, yet
  // the engine must receive the 24 bytes along with the smaller dimensions.
  std::fill_n(static_cast<std::byte*>(trt.GetInputHostPtr("z")), 24, std::byte{7});
  ASSERT_TRUE(trt.Infer({"z", "a"}, {{1, 2}, {}}));
  const host::ReceivedInput received = host::TakeInputs().at("z");
  EXPECT_THAT(received.dims, ElementsAre(1, 2));
  EXPECT_EQ(received.bytes, std::vector(24, std::byte{7}));
  EXPECT_EQ(static_cast<float*>(trt.GetOutputHostPtr("out"))[1], 2.5);
}

TEST_F(Inference, DoesNotRunOnDimensionsThatCannotBeSet) {
  ASSERT_TRUE(Init(trt));
  host::RecordInputs();
  // In turn: more rows than the engine's maximum of 4, a change to the fixed extent 2, a negative
  // extent, a wrong rank, nine extents where TensorRT's Dims holds eight, and no dimensions for
  // the one name.
  const std::vector<std::vector<int>> refused[] = {
      {{5, 2}}, {{1, 3}}, {{-1, 2}}, {{2}}, {std::vector(9, 1)}, {}};
  for (const auto& dims : refused) {
    EXPECT_FALSE(trt.Infer({"z"}, dims));
    EXPECT_THAT(logger->Take(), Contains(StartsWith("0 [TRTINFER] ")));
  }
  EXPECT_THROW(trt.Infer({"out"}, {{2}}), std::out_of_range);
  // None of the refused calls may have reached the engine.
  EXPECT_TRUE(host::TakeInputs().empty());
}

TEST_F(Inference, HandsOutNothingAfterAFailureAndWorksAgain) {
  ASSERT_TRUE(Init(trt));
  // Each row gives the failing step, how many calls of it succeed first, and the start of the one
  // line expected. Copies run a, z, out, so one success stops z and two stop out.
  const std::tuple<Step, int, const char*> failures[] = {
      {Step::kCopy, 1, "0 [TRTINFER] [Copy] CUDA error for z: "},
      {Step::kCopy, 2, "0 [TRTINFER] [Copy] CUDA error for out: "},
      {Step::kEnqueue, 0, "1 [TRTINFER]: TensorRT inference fail to enqueue. - "},
      {Step::kSynchronization, 0, "0 [TRTINFER] [Inference] CUDA error: the queued work failed"}};
  std::vector<std::byte> in(24, std::byte{7});
  std::array<float, 2> out{};
  for (const auto& [step, successes, line] : failures) {
    const std::array<float, 2> before = out;
    // The first value grows by one each round, so output left over from an earlier run cannot pass
    // for a new result.
    host::SetOutputRows({before[0] + 1, 5});
    host::FailNext(step, successes);
    EXPECT_FALSE(trt.Infer({"z"}, {in.data()}, {"out"}, {out.data()}));
    EXPECT_EQ(out, before);
    EXPECT_THAT(logger->TakeProblems(), ElementsAre(StartsWith(line)));
    // The failure is armed again for the overload that returns pointers, which must then hand out
    // an empty list.
    host::FailNext(step, successes);
    EXPECT_THAT(trt.Infer({"z"}, {in.data()}, {"out"}), ElementsAre());
    logger->Take();

    // The same instance runs again without a new Init, so a failure must leave nothing behind that
    // blocks the next call.
    EXPECT_TRUE(trt.Infer({"z"}, {in.data()}, {"out"}, {out.data()}));
    EXPECT_THAT(out, ElementsAre(before[0] + 1, 5));
  }
  host::RecordInputs();
  EXPECT_THAT(trt.Infer({"z"}, {in.data()}, {"out"}), ElementsAre(trt.GetOutputHostPtr("out")));
  EXPECT_EQ(host::TakeInputs().at("z").bytes, in);

  EXPECT_FALSE(trt.Infer({"z"}, {in.data()}, {"out"}, {}));
  EXPECT_THAT(trt.Infer({"y"}, {in.data()}, {"out"}), ElementsAre());
  EXPECT_THAT(trt.Infer({"z"}, {in.data()}, {"out", "y"}), ElementsAre());
  EXPECT_EQ(logger->Take(),
            (Lines{Failure("output names and values size is not equal."),
                   Failure("input name y is not found."), Failure("output name y is not found.")}));
}

TEST_F(Inference, ForwardsTensorRtMessages) {
  using Severity = nvinfer1::ILogger::Severity;
  infer::tensorrt::gTrtLogger.log(Severity::kVERBOSE, "detail");
  // 5 lies past kVERBOSE, the last severity. A logger never sees such a message, but without a
  // logger it is printed.
  infer::tensorrt::gTrtLogger.log(static_cast<Severity>(5), "dropped");
  EXPECT_EQ(logger->Take(), Lines{"4 [TensorRT] detail"});
  SetSdkLogger(nullptr);
  testing::internal::CaptureStderr();
  infer::tensorrt::gTrtLogger.log(static_cast<Severity>(5), "printed");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[No logger found!] printed\n");
}

}  // namespace
}  // namespace velarn::test
