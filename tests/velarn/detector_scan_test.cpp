/*
 * Checks what a scan sends to the engine and what it returns, for both algorithms with and without
 * their pool. The host records the tensors that arrive, and many tests compare them byte for byte
 * with a plain implementation, so leftovers from an earlier scan show up. Other tests provoke
 * refusals, failed inference steps and lack of memory, then scan again to prove that the detector
 * still works. Two small examples fix the index tables by hand.
 */
#include <thread>

#include "plain/network.h"
#include "support/boxes.h"
#include "support/detector_test.h"
#include "support/scarcity.h"

namespace velarn::test {
namespace {

using base::BoundingBox;
using RowMajor = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::MatchesRegex;

// One point in the middle of each cell (x, y).
Eigen::MatrixXf PointsIn(const std::vector<std::array<int, 2>>& cells) {
  // Cells are 1 by 1 from the origin, so the middle is the index plus 0.5; the other columns stay
  // zero.
  Eigen::MatrixXf points = Eigen::MatrixXf::Zero(cells.size(), 4);
  for (int i = 0; i < points.rows(); ++i) {
    points.row(i).head<2>() = Eigen::Array2i(cells[i].data()).cast<float>() + 0.5F;
  }
  return points;
}

// The first `count` cells of a block that is `width` wide, row by row.
Eigen::MatrixXf Block(int count, int width = 60) {
  std::vector<std::array<int, 2>> cells(count);
  for (int i = 0; i < count; ++i) cells[i] = {i % width, i / width};
  return PointsIn(cells);
}

template <typename T>
std::vector<int> Values(const host::ReceivedInput& input, int first, int count) {
  const T* values = reinterpret_cast<const T*>(input.bytes.data()) + first;
  return {values, values + count};
}

// The algorithm, and whether it uses its pool.
using Variant = std::tuple<std::string, bool>;

class Scan : public testing::WithParamInterface<Variant>, public DetectorTest {
 protected:
  Scan() : DetectorTest(std::get<0>(GetParam())) {
    LayerOf(config)["flag_multi_thread"] = std::get<1>(GetParam());
    Params()["pointcloud_range"][5] = 4.25;  // The plain form has no allowance for rounding.
    host::RecordInputs();
  }

  void ExpectPlainInputs(const Eigen::MatrixXf& points) {
    ProcessStatus status;
    // Both layouts in turn, each as a view into a larger matrix.
    if (++scans % 2 == 0) {
      // The view's stride exceeds its row count by three and the padding holds ones, so code that
      // took the points for packed would send wrong values.
      Eigen::MatrixXf padded = Eigen::MatrixXf::Ones(points.rows() + 3, points.cols());
      detector.ProcessingEigenCol(padded.bottomRows(points.rows()) = points, &status);
    } else {
      RowMajor padded = RowMajor::Ones(points.cols(), points.rows() + 3);
      detector.ProcessingEigenRow(padded.rightCols(points.rows()) = points.transpose(), &status);
    }
    ASSERT_EQ(status.message, "");
    plain::Network expected(config);
    expected.Prepare(points);
    const auto received = host::TakeInputs();
    for (plain::Tensor& input : expected.inputs) {
      // The engine is given the scan's actual count on this axis, not the maximum.
      input.max_dims[input.count_axis] = input.count;
      EXPECT_EQ(received.at(input.name).dims, input.max_dims) << input.name << ", scan " << scans;
      // A buffer that is larger than it need be must hold zeros too.
      input.bytes.resize(received.at(input.name).bytes.size());
      EXPECT_TRUE(received.at(input.name).bytes == input.bytes) << input.name << ", scan " << scans;
    }
  }

  // Returns the reason.
  std::string ExpectRefused(const Eigen::MatrixXf& points) {
    // One default box and one with yaw 1 go in and must come out unchanged, so callers keep their
    // old objects after a refusal. The reason appears in the status and, at level 2, in the log.
    std::vector<BoundingBox> objects(2);
    objects[1].yaw = 1;
    const auto before = Describe(objects);
    ProcessStatus status;
    detector.ProcessingEigenCol(points, objects, &status);
    EXPECT_EQ(status.code, 1);
    EXPECT_EQ(Describe(objects), before);
    EXPECT_THAT(logger->Take(), Contains("2 " + status.message + Suffix()));
    return status.message;
  }

  int scans = 0;
};

TEST_P(Scan, InputsMatchThePlainFormWhateverCameBefore) {
  // Minimum counts of zero let even a scan without points through to the engine.
  Params().update({{"min_voxel_num", 0}, {"min_set_num", 0}, {"min_group_num", 0}});
  const std::vector<const char*> dsvt_layers = {
      "{}",
      R"({"max_win_num": 0, "windows_shape": [[7, 5, 2], [60, 9, 1]],
          "shift_list": [[3, 0, 1], [70, 31, 5]]})",
      // The windows fill the grid exactly, so the shift moves its far edge into one more.
      R"({"windows_shape": [[10, 10, 1], [10, 10, 1]], "shift_list": [[0, 0, 0], [5, 5, 0]]})"};
  const std::vector<const char*> flatformer_layers = {"{}", R"({"windows_shape": [4, 7, 0]})"};
  for (const char* layer : IsDsvt() ? dsvt_layers : flatformer_layers) {
    LayerOf(config).update(Json::parse(layer));
    ASSERT_TRUE(Init());
    // Large scans precede small ones, so remains of 20,000 points would show in the buffers for
    // 300, 0 or 1.
    for (const int count : {900, 20'000, 300, 0, 1, 40, 3000})
      ExpectPlainInputs(RandomPoints(count));
    ExpectPlainInputs(RandomPoints(5000, 20).leftCols(3));
    // 138 voxels fill exactly two groups of 69, leaving no incomplete last group.
    ExpectPlainInputs(Block(2 * 69));
    // From the second layer on, more channels are configured than the three or four columns that
    // some of these scans have.
    Params()["input_points_channel"] = 5;
  }
}

TEST_P(Scan, InputsMatchThePlainFormInWindowsOfManyThousandVoxels) {
  Params().update(R"({"pointcloud_range": [0, 0, -3, 200, 200, 5], "max_voxel_input": 30000,
      "max_set_num": 1000, "max_group_num": 500})"_json);
  LayerOf(config)["sparse_shape"] = {200, 200, 1};
  // The first dsvt window covers the whole grid, so it receives every voxel of the scan.
  LayerOf(config)["windows_shape"] =
      IsDsvt() ? "[[200, 200, 1], [150, 150, 1]]"_json : "[150, 150, 1]"_json;
  ASSERT_TRUE(Init());
  ExpectPlainInputs(RandomPoints(50'000, 200));
}

TEST_P(Scan, BuffersMayBeLargerThanTheParametersNeed) {
  ASSERT_TRUE(Init());
  Params().update(
      {{"max_voxel_input", 500}, {"max_set_num", 100}, {"max_group_num", 8}, {"output_rows", 2}});
  ASSERT_TRUE(InitFrom(config));
  ExpectPlainInputs(RandomPoints(3000));
}

TEST_P(Scan, ReturnsTheEnginesRowsAsBoxes) {
  SectionOf(config)["network"]["outputs"]["extra"] =
      R"({"shape": [4, 11], "dtype": "float32"})"_json;
  ASSERT_TRUE(Init());
  host::SetOutputRows({5, 6, 1, 4, 2, 1.5, 1, 0, 0.5, 1, 0.5});
  std::vector<BoundingBox> objects(3);
  // A successful scan leaves the status as it was, so callers that reuse one must reset it to tell
  // success from failure.
  ProcessStatus status{"earlier", 7};
  detector.ProcessingEigenCol(RandomPoints(100), objects, &status);
  ASSERT_EQ(objects.size(), 1U);
  EXPECT_EQ(objects[0].center, Eigen::Vector3f(5, 6, 1));
  EXPECT_EQ(objects[0].type, base::ObjectType::PEDESTRIAN);
  EXPECT_EQ(objects[0].type_probs.size(), IsDsvt() ? 3 : 0);
  EXPECT_EQ(std::pair(status.message, status.code), std::pair(std::string("earlier"), 7));

  std::vector<testing::Matcher<std::string>> timings;
  for (const std::string stage : {"PreProcess", "DoInference", "PostProcess"}) {
    if (!IsDsvt())
      timings.push_back(MatchesRegex("3 .FlatFormer " + stage + ". [0-9.e-]+ ms - orvex_time.h"));
  }
  EXPECT_THAT(logger->Take(), ElementsAreArray(timings));

  std::vector<BoundingBox> from_columns;
  detector.ProcessingEigenRow(RandomPoints(100).transpose(), from_columns, nullptr);
  EXPECT_EQ(Describe(from_columns), Describe(objects));
}

TEST_P(Scan, RefusesCountsOutsideTheirInclusiveBounds) {
  // 69 or 70 voxels in a block 12 wide make 2 sets in each shift, and 1 or 2 groups.
  Params().update({{"min_voxel_num", 70},
                   {"min_set_num", 2},
                   {"max_set_num", 2},
                   {"min_group_num", 2},
                   {"max_group_num", 2}});
  // The block of 70 is accepted with its counts right on the limits, so the bounds are inclusive.
  // At 69 voxels to a group, 69 make one group, 70 make two, and 139 = 2 * 69 + 1 make three.
  ASSERT_TRUE(Init());
  ExpectPlainInputs(Block(70, 12));
  EXPECT_EQ(ExpectRefused(Block(69, 12)),
            IsDsvt()
                ? "[Detector] preprocess invalid input:\n"
                  "valid_voxel_num:69, min_voxel_num:70, max_voxel_num:2000\n"
                  "valid_set_num_0:2, min_set_num:2\nvalid_set_num_1:2, min_set_num:2"
                : "[Detector] preprocess invalid input:\nvalid_voxel_num:69, min_voxel_num:70\n"
                  "valid_group_num_0:1, min_group_num:2");
  EXPECT_THAT(ExpectRefused(Block(139)),
              HasSubstr(IsDsvt() ? "5 and 5 sets in the two shifts, but max_set_num is 2"
                                 : "3 groups, but max_group_num is 2"));
  EXPECT_THAT(ExpectRefused(Block(70, 12).leftCols(2)), HasSubstr("2 features"));
  EXPECT_THAT(ExpectRefused(Eigen::MatrixXf()), HasSubstr("valid_voxel_num:0,"));
  EXPECT_TRUE(host::TakeInputs().empty());
  ExpectRefused(RandomPoints(9000));
  ExpectPlainInputs(Block(70, 12));

  // 13 voxels now pass the voxel minimum, so only the count of sets or groups can refuse them. The
  // dsvt message lists both shifts though just the second is too low.
  Params()["min_voxel_num"] = 1;
  ASSERT_TRUE(Init());
  EXPECT_THAT(ExpectRefused(Block(13)),
              HasSubstr(IsDsvt() ? "_0:2, min_set_num:2\nvalid_set_num_1:1," : "group_num_0:1,"));
}

TEST_P(Scan, NeverReturnsThePreviousBoxesAfterAFailedInference) {
  ASSERT_TRUE(Init());
  host::SetOutputRows({5, 6, 1, 4, 2, 1.5, 1, 0, 0.5, 1, 0.5});
  for (const auto step : {host::Step::kCopy, host::Step::kEnqueue, host::Step::kSynchronization}) {
    EXPECT_EQ(detector.ProcessingEigenCol(RandomPoints(100), nullptr).size(), 1U);
    // The failed scan must keep the caller's boxes, and the smaller scan after it must show no
    // trace of the 3000 points.
    host::FailNext(step);
    EXPECT_THAT(ExpectRefused(RandomPoints(3000)), HasSubstr("inference failed"));
    ExpectPlainInputs(RandomPoints(200));
  }
}

TEST_P(Scan, LeavesNothingBehindWhereverMemoryRunsOut) {
  const Eigen::MatrixXf points = RandomPoints(3000);
  int exceptions = 0;
  bool struck = true;
  // Each round lets the memory last a little longer, until a whole scan runs without a failure.
  for (int granted = 0; struck; ++granted) {
    ASSERT_TRUE(Init());
    host::FailNext(host::Step::kCopy);  // The platform itself is not made for a lack of memory.
    try {
      const Scarcity scarcity(Resource::kMemory, granted);
      detector.ProcessingEigenCol(points, nullptr);
      struck = scarcity.Struck();
    } catch (const std::bad_alloc&) {
      ++exceptions;
    }
    // An exception may come before the copy, which leaves the requested failure pending. Reset
    // clears that, and recording has to be turned on again.
    host::Reset();
    host::RecordInputs();
    ExpectPlainInputs(RandomPoints(40));
  }
  EXPECT_GT(exceptions, 2);
}

TEST_P(Scan, RunsWhileAnotherDetectorIsInitialised) {
  ASSERT_TRUE(Init());
  std::thread other([this] {
    for (int i = 0; i < 5; ++i)
      EXPECT_TRUE(VelarnDetector().Init(dir.Path("config"), logger, "json"));
  });
  for (int i = 0; i < 10; ++i) ExpectPlainInputs(RandomPoints(500));
  other.join();
}

INSTANTIATE_TEST_SUITE_P(Both, Scan,
                         testing::Combine(testing::Values("dsvt", "flatformer"), testing::Bool()));

// Worked out by hand, so that they also hold the plain forms to account.
class WorkedExample : public DetectorTest {
 protected:
  WorkedExample() : DetectorTest("dsvt") {}

  std::map<std::string, host::ReceivedInput> InputsFor(const Eigen::MatrixXf& points) {
    Params()["min_voxel_num"] = 1;
    EXPECT_TRUE(Init());
    host::RecordInputs();
    detector.ProcessingEigenCol(points, nullptr);
    return host::TakeInputs();
  }
};

TEST_F(WorkedExample, DsvtSpreadsAWindowOverItsSet) {
  const auto inputs = InputsFor(Block(10, 5));
  // With ten voxels in a set of 36, place s holds entry s * 10 / 36, rounded down: places 0 to 3
  // give entry 0 and place 4 gives entry 1. The first 36 values go row by row, the next 36 column
  // by column, so voxel 5, at (0, 1), follows voxel 0.
  EXPECT_THAT(Values<int>(inputs.at("set_voxel_inds_tensor_shift_0"), 0, 72),
              ElementsAreArray({0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4,  //
                                5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 8, 8, 8, 8, 9, 9, 9,  //
                                0, 0, 0, 0, 5, 5, 5, 5, 1, 1, 1, 6, 6, 6, 6, 2, 2, 2,  //
                                7, 7, 7, 7, 3, 3, 3, 3, 8, 8, 8, 4, 4, 4, 4, 9, 9, 9}));
  // Starts at the second order. 0 marks the first place of a voxel and 1 its repeats, so four
  // places of voxel 0 give 0, 1, 1, 1.
  EXPECT_THAT(Values<bool>(inputs.at("set_voxel_masks_tensor_shift_0"), 36, 12),
              ElementsAre(0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 0));
  // The last voxel, (4, 1), in shift 0, then the first in shift 1.
  EXPECT_THAT(Values<int>(inputs.at("coors_in_win"), 27, 6), ElementsAre(0, 1, 4, 0, 6, 6));
}

TEST_F(WorkedExample, FlatFormerSnakesThroughItsWindows) {
  config = ExampleConfig("flatformer");
  Params().update(R"({"pointcloud_range": [0, 0, -1, 4, 4, 1], "voxel_size": [1, 1, 2],
                      "max_voxel_input": 16, "group_size": 3})"_json);
  LayerOf(config).update(
      R"({"sparse_shape": [4, 4, 1], "windows_shape": [2, 2, 1], "group_size": 3})"_json);
  const auto inputs = InputsFor(PointsIn({{2, 0}, {0, 0}, {0, 1}, {1, 1}}));
  // Voxels are numbered as they first appear, so (2, 0) is 0 and (0, 0) is 1. The first window
  // holds 1, 2 and 3. Inside it mapping_y goes row by row and takes the second row backwards, (1,
  // 1) before (0, 1), hence 1, 3, 2.
  EXPECT_THAT(Values<int>(inputs.at("mapping_x"), 0, 4), ElementsAre(1, 2, 3, 0));
  EXPECT_THAT(Values<int>(inputs.at("mapping_y"), 0, 4), ElementsAre(1, 3, 2, 0));
  // Moved by one cell, the voxels fall into four windows, which are themselves visited in a snake:
  // mapping_x_shift takes the first row forwards, 1 and 0, and the second backwards, 3 and 2.
  EXPECT_THAT(Values<int>(inputs.at("mapping_x_shift"), 0, 4), ElementsAre(1, 0, 3, 2));
  EXPECT_THAT(Values<int>(inputs.at("mapping_y_shift"), 0, 4), ElementsAre(1, 2, 3, 0));
  // Four places in groups of three make two groups. The second has only place 3 of its own and is
  // filled up with 1 and 2, which precede it; the final 0 lies beyond both groups.
  EXPECT_THAT(Values<int>(inputs.at("flat2win"), 0, 7), ElementsAre(0, 1, 2, 3, 1, 2, 0));
}

}  // namespace
}  // namespace velarn::test
