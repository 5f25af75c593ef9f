/*
 * Checks how points are gathered into voxels, how the buffers are cleared and how grid cells are
 * counted. One small case spells out the rules point by point. Random points near cell borders are
 * then run through each memory layout and compared with the plain implementation. Buffers supplies
 * the storage that the functions write through a view.
 */
#include "utils/voxelization.h"

#include <gmock/gmock.h>

#include <cmath>

#include "plain/geometry.h"
#include "random.h"

namespace velarn::test {
namespace {

using RowMajor = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using testing::Each;
using testing::ElementsAre;

// Owns the storage behind the view. The view keeps raw pointers into the vectors, so it is
// declared after them and is filled in once they have their size. A copy's view would still point
// into the original.
struct Buffers {
  Buffers(std::size_t max_voxels, int max_points, int channels)
      : features(max_voxels * max_points * channels),
        coords(max_voxels * 4),
        num_points(max_voxels),
        view{static_cast<int>(max_voxels),
             max_points,
             channels,
             features.data(),
             coords.data(),
             num_points.data()} {}

  std::vector<float> features;
  std::vector<int> coords;
  std::vector<int> num_points;
  VoxelTensors view;
};

TEST(Voxelize, KeepsTheOrderOfPointsUpToBothLimits) {
  const float points[][3] = {
      {2.5F, 1, 0},                                       // Voxel 0.
      {4, 0, 0},       {0, 0, 2},        {-0.1F, 0, 0},   // On the maximum or below the minimum.
      {NAN, 0, 0},     {0, INFINITY, 0}, {0, 0, -3e38F},  // No int holds these.
      {0, 0, 0},                                          // Voxel 1, on the minimum.
      {2, 1.5F, 1.5F},                                    // Voxel 0 at another height.
      {2, 1, 1},                                          // Voxel 0 is full.
      {3, 2, 0},                                          // Voxel 2, the last.
      {0, 0, 1}};                                         // Voxel 1 has room, but it is too late.
  // Cells are told apart by x and y alone: (2, 1.5, 1.5) joins voxel 0 although the grid is two
  // cells high.
  VoxelGrid grid({1, 1, 1}, {0, 0, 0}, {4, 3, 2});
  Buffers out(3, 2, 3);
  ASSERT_EQ(Voxelize(ViewOf(RowMajor::Map(points[0], 12, 3)), true, grid, out.view), 3);
  // Each voxel has four numbers, the last two being its y and x cells, so (2.5, 1, 0) gives 0, 0,
  // 1, 2. Voxels are numbered in the order of their first point.
  EXPECT_THAT(out.coords, ElementsAre(0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 2, 3));
  EXPECT_THAT(out.num_points, ElementsAre(2, 1, 1));
  // Each voxel has room for two points of three values. Unfilled places stay zero.
  EXPECT_THAT(out.features,
              ElementsAre(2.5, 1, 0, 2, 1.5, 1.5, 0, 0, 0, 0, 0, 0, 3, 2, 0, 0, 0, 0));
}

// Half of the coordinates are within rounding of a cell border.
Eigen::MatrixXf BorderPoints(int count, int features, example::Random& random) {
  return Eigen::MatrixXf::NullaryExpr(count, features, [&] {
    const float border = 0.32F * static_cast<float>(random.Below(30) - 15);
    // The nextafter value lies one float step from the border towards zero, so a slight difference
    // in rounding would move it into the neighbouring cell.
    const float choices[] = {border, std::nextafter(border, 0.F), random.Around(0, 5),
                             random.Below(20) == 0 ? NAN : random.Around(0, 1)};
    return choices[random.Below(4)];
  });
}

TEST(Voxelize, MatchesThePlainFormInEveryLayout) {
  example::Random random(2);
  VoxelGrid grid({0.32F, 0.32F, 2}, {-4.48F, -3.2F, -3}, {4.48F, 3.3F, 4});
  // The range spans 28 cells by a little over 20, so even 28 * 21 = 588 voxels stay within the
  // limit of 600, while 300 can run out. The remaining cases have more channels than features,
  // fewer channels, and no points at all.
  const std::array<int, 4> cases[] = {// Points, features, voxel limit, channels.
                                      {5000, 4, 600, 4},
                                      {5000, 5, 300, 4},
                                      {1025, 3, 600, 5},
                                      {700, 4, 600, 1},
                                      {0, 4, 9, 4}};
  for (const auto [count, features, max_voxels, channels] : cases) {
    Eigen::MatrixXf points = BorderPoints(count, features, random);
    // NaN stays in the coordinates, where it excludes the point. In the other features it would be
    // copied to the output and make equal buffers compare as unequal.
    points.rightCols(features - 3) = points.rightCols(features - 3).unaryExpr([](float value) {
      return std::isnan(value) ? 1 : value;
    });
    Buffers expected(max_voxels, 5, channels);
    const int voxel_num = plain::Voxelize(points, {0.32F, 0.32F, 2},
                                          {-4.48F, -3.2F, -3, 4.48F, 3.3F, 4}, expected.view);

    const Eigen::MatrixXf columns = points.transpose();
    // The three extra columns make the distance between rows larger than the row length, so a view
    // that ignores the stride would read wrong values.
    RowMajor padded = RowMajor::Zero(features, count + 3);
    padded.leftCols(count) = columns;
    for (const auto& [view, in_rows] : {std::pair{ViewOf(points), true},
                                        {ViewOf(columns), false},
                                        {ViewOf(padded.leftCols(count)), false}}) {
      Buffers out(max_voxels, 5, channels);
      ASSERT_EQ(Voxelize(view, in_rows, grid, out.view), voxel_num);
      // Exact equality is intended: values are copied, not computed.
      EXPECT_EQ(out.features, expected.features);
      EXPECT_EQ(out.coords, expected.coords);
      EXPECT_EQ(out.num_points, expected.num_points);
      ClearVoxelFeatures(out.view, voxel_num);
      // Clearing only the voxels in use is enough, because the rest were never written.
      EXPECT_THAT(out.features, Each(0));
    }
  }
}

TEST(CountCells, ForgivesRoundingOnlyWhereItWouldLeaveNoCell) {
  // With size 6.4, rounding could push the range from -2.2 to 4.2 just below one cell, yet it
  // counts as 1. Size 3.2 gives 1 and not 2, as there a cell remains without help. A size of 6.401
  // really is too large, and an empty range has no cells. In the last case 149.76 / 0.32 = 468.
  const std::array<float, 4> cases[] = {// Size, minimum, maximum, cells.
                                        {6.4F, -2.2F, 4.2F, 1}, {0.2F, 100.3F, 100.5F, 1},
                                        {3.2F, -2.2F, 4.2F, 1}, {6.401F, -2.2F, 4.2F, 0},
                                        {1, 1e9F, 1e9F, 0},     {0.32F, -74.88F, 74.88F, 468}};
  for (const auto [size, low, high, cells] : cases) {
    // The same value is used on all three axes, and each must give the expected count.
    const auto all = [](float value) { return Eigen::Array3f::Constant(value); };
    EXPECT_TRUE((CountCells(all(size), all(low), all(high)) == cells).all()) << size;
  }
}

}  // namespace
}  // namespace velarn::test
