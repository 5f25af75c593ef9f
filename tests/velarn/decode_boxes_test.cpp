/*
 * Checks the step that turns raw network rows into boxes, first on hand-made rows whose results
 * can be worked out, then against a plain implementation of the same step. The hand-made rows
 * mostly differ from one good row in a single column, so a changed result points to one rule.
 */
#include "velarn/decode_boxes.h"

#include <gmock/gmock.h>

#include "plain/geometry.h"
#include "support/boxes.h"
#include "support/network_rows.h"

namespace velarn::test {
namespace {

using base::BoundingBox;
using Row = std::array<float, kNumBoxColumns>;

constexpr Row kRow = {10, 0, 1, 4, 2, 1.5F, 0, 1, 0.64F, 2.9F, 0.81F};

Row With(int column, float value, Row row = kRow) {
  row[column] = value;
  return row;
}

std::vector<BoundingBox> Decode(const std::vector<Row>& rows,
                                const DecodeParams& params = StreetDecodeParams()) {
  // Three stale boxes go in, so the counts also prove that decoding replaces what the vector held.
  std::vector<BoundingBox> objects(3);
  DecodeBoxes(rows[0].data(), static_cast<int>(rows.size()), kNumBoxColumns, params, objects);
  return objects;
}

TEST(DecodeBoxes, BuildsABoxFromItsRow) {
  DecodeParams params = StreetDecodeParams();
  // The index 2.9 is cut to class 2, whose entry is changed here. The score becomes sqrt(0.64) *
  // sqrt(0.81) = 0.8 * 0.9 = 0.72.
  params.iou_rectifier[2] = 0.5;
  const std::vector<BoundingBox> boxes = Decode({kRow}, params);
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_EQ(boxes[0].type, base::ObjectType::CYCLIST);
  EXPECT_EQ(boxes[0].type_probs, Eigen::Vector3f(0, 0, 1));
  EXPECT_EQ(boxes[0].direction, Eigen::Vector3f(1, 0, 0));
  EXPECT_FLOAT_EQ(boxes[0].rectified_score, 0.72F);
  EXPECT_EQ(boxes[0].corners,
            (std::array<Eigen::Vector2f, 4>{{{8, -1}, {8, 1}, {12, 1}, {12, -1}}}));
}

TEST(DecodeBoxes, DrawsItsLimitsExactly) {
  const std::tuple<BoxColumn, float, std::size_t> cases[] = {
      {kClassScore, 0.1F, 1},    {kClassScore, std::nextafter(0.1F, 0.F), 0},
      {kPredictedIoU, 0.01F, 0}, {kPredictedIoU, 0.0100001F, 1},
      {kClassIndex, -0.9F, 1},   {kClassIndex, -1, 0},
      {kClassIndex, 3, 0},       {kClassIndex, 1e20F, 0},
      {kCenterX, 70, 0},         {kCenterY, -70, 0},
      {kCenterZ, 5, 0},          {kCenterZ, 4.99F, 1}};
  for (const auto& [column, value, count] : cases) {
    EXPECT_EQ(Decode({With(column, value)}).size(), count) << column << " = " << value;
  }
  // The second row wins by score and suppresses the first although their heights differ, and is
  // then dropped for lying outside. An empty result therefore shows that the range is applied
  // after the suppression.
  const Row better_but_outside = With(kCenterZ, 9, With(kClassScore, 1));
  EXPECT_EQ(Decode({kRow, better_but_outside}).size(), 0U);
}

TEST(DecodeBoxes, IgnoresARowThatIsNotFinite) {
  DecodeParams params = StreetDecodeParams();
  // Keeps the score limit from hiding a bad row. If the best row took part, it would suppress kRow
  // and change the result.
  params.score_threshold = -1;
  const Row other = With(kCenterY, 20);
  const auto expected = Describe(Decode({kRow, other}, params));
  const Row best = With(kClassScore, 1);
  for (int column = 0; column < kNumBoxColumns; ++column) {
    for (const float value : {NAN, INFINITY, -INFINITY}) {
      EXPECT_EQ(Describe(Decode({kRow, With(column, value, best), other}, params)), expected);
    }
  }
  // A negative score has no root.
  EXPECT_EQ(Describe(Decode({kRow, other, With(kClassScore, -0.5F)}, params)), expected);
}

TEST(DecodeBoxes, MatchesThePlainForm) {
  DecodeParams params = StreetDecodeParams();
  const std::vector<float> rows = NetworkRows(1000, 5);
  // Taking two rows for one gives rows with columns to ignore.
  for (const int stride : {1, 2}) {
    params.build_type_probs = stride == 1;
    std::vector<BoundingBox> actual;
    std::vector<BoundingBox> expected;
    DecodeBoxes(rows.data(), 1000 / stride, kNumBoxColumns * stride, params, actual);
    plain::DecodeBoxes(rows.data(), 1000 / stride, kNumBoxColumns * stride, params, expected);
    // Guards against two implementations agreeing on almost nothing.
    EXPECT_GT(expected.size(), 150U);
    EXPECT_EQ(Describe(actual), Describe(expected));
  }
}

}  // namespace
}  // namespace velarn::test
