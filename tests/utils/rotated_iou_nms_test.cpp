/*
 * Checks the overlap of rotated boxes, the convex hull and non-maximum suppression. Hand-computed
 * cases fix the exact rules, and random cases are compared with the simpler implementations in the
 * plain namespace. The random boxes are chosen to be awkward: nearly identical, very thin, just
 * touching or not finite.
 */
#include "utils/rotated_iou_nms.h"

#include <gmock/gmock.h>

#include <cmath>

#include "plain/geometry.h"
#include "random.h"
#include "support/boxes.h"

namespace velarn::test {
namespace {

using base::BoundingBox;
using plain::MakeBox;
using testing::ElementsAre;

constexpr auto kPi = static_cast<float>(M_PI);

TEST(RotatedIoU, GivesKnownOverlaps) {
  const BoundingBox unit = MakeBox(0, 0, 1, 1, 0);
  // Shifting a unit box by 0.5 leaves an intersection of 0.5 in a union of 1.5, hence 1/3. The 4
  // by 2 box contains the unit box entirely, hence 1/8. Boxes that share only an edge or a corner,
  // or have a negative side, give 0.
  const std::tuple<BoundingBox, BoundingBox, double> cases[] = {
      {unit, unit, 1},
      {unit, MakeBox(0.5, 0, 1, 1, 0), 1.0 / 3},
      {unit, MakeBox(0, 0, 1, 1, kPi / 4), std::sqrt(0.5)},
      {unit, MakeBox(0.3F, 0, 4, 2, 0.1F), 1.0 / 8},
      {unit, MakeBox(1, 0, 1, 1, 0), 0},
      {unit, MakeBox(1, 1, 1, 1, 0), 0},
      {unit, MakeBox(0, 0, -1, 1, 0), 0},
      // So small that its corners are one point.
      {unit, MakeBox(100, 100, 1e-6F, 1e-6F, 0), 0},
      // Edges that nearly coincide.
      {MakeBox(-12.6956329F, 2.46768951F, 9.55105686F, 2.11600614F, 0.412954092F),
       MakeBox(-12.6956329F, 2.46768951F, 9.55105686F, 2.11600614F, -2.72863865F), 1},
      {MakeBox(19.4375F, -7.46875F, 8.953125F, 2.9375F, 0.800590336F),
       MakeBox(19.40625F, -7.4921875F, 8.9453125F, 2.9375F, 0.801971257F), 0.987},
      {MakeBox(65.2484436F, 56.0653687F, 17.0142937F, 0.456410527F, -0.986425638F),
       MakeBox(64.6992722F, 56.895649F, 17.0142937F, 0.456410527F, -0.986425638F), 0.889},
  };
  // Taken by value, because the corners are reordered below.
  for (auto [a, b, expected] : cases) {
    EXPECT_NEAR(RotatedIoU(a, b), expected, 1e-3);
    // Reversing the corners flips their winding, and swapping the arguments tests symmetry.
    // Neither may change the result.
    std::reverse(a.corners.begin(), a.corners.end());
    EXPECT_NEAR(RotatedIoU(b, a), expected, 1e-3);
  }
  // The box spans x from 0 to 4 and covers half of the unit box. That 0.5 is divided by the
  // smaller area, 1. With an empty box the result is 0 instead of a division by zero.
  EXPECT_NEAR(RotatedIoMin(MakeBox(2, 0, 4, 2, 0), unit), 0.5, 1e-5);
  EXPECT_EQ(RotatedIoMin(MakeBox(0, 0, 0, 2, 0), unit), 0);
}

TEST(RotatedIoU, StaysCloseToClippingForTwins) {
  example::Random random(3);
  for (int i = 0; i < 30'000; ++i) {
    const float x = random.Around(0, 100);
    const float y = random.Around(0, 100);
    const float length = random.Between(0.4F, 18);
    // Odd rounds get slivers at most 0.5 wide, and every fifth round an exact multiple of a
    // quarter turn.
    const float width = random.Between(0.4F, i % 2 == 0 ? 18 : 0.5F);
    const float yaw = i % 5 == 0 ? kPi / 2 * static_cast<float>(i % 4) : random.Around(0, kPi);
    // The offsets range from 1e-7 to 0.1, from around float rounding up to a clear shift.
    const float noise = std::pow(10.F, random.Between(-7, -1));
    const float slide = random.Around(0, length);
    const BoundingBox box = MakeBox(x, y, length, width, yaw);
    // The second and third twins are the same rectangle described differently, by a half turn or
    // by swapped sides and a quarter turn, so their edges coincide up to rounding.
    for (const BoundingBox& twin : {
             MakeBox(random.Around(x, noise), random.Around(y, noise), length, width, yaw),
             MakeBox(x, y, length, width, yaw + kPi),
             MakeBox(x, y, width, length, yaw + kPi / 2),
             MakeBox(x, y, length + noise, width, random.Around(yaw, noise)),
             MakeBox(x + slide * std::cos(yaw), y + slide * std::sin(yaw), length, width, yaw),
             MakeBox(random.Around(x, 3), random.Around(y, 3), 5, 2, random.Around(0, kPi)),
         }) {
      ASSERT_NEAR(RotatedIoU(box, twin), plain::ClippedIoU(box, twin), 1e-3) << "pair " << i;
    }
  }
}

TEST(ConvexHull, DropsRepeatedInnerAndCollinearPoints) {
  const PointList points = {{{3, 3}, {1, 3}, {2, 2}, {3, 1}, {1, 1}, {2, 1}, {1, 1}, {1, 2}}};
  PointList hull;
  // Of the eight points, (1, 1) occurs twice, (2, 2) lies inside, and (2, 1) and (1, 2) lie on
  // edges. That leaves four corners, counterclockwise from (1, 1).
  ASSERT_EQ(ConvexHull(points, 8, hull, /*relative=*/false), 4);
  EXPECT_THAT((std::array{hull[0].x, hull[0].y, hull[1].x, hull[1].y, hull[3].x, hull[3].y}),
              ElementsAre(1, 1, 3, 1, 1, 3));
  // Points that all coincide collapse to a single one.
  EXPECT_EQ(ConvexHull(PointList{}, 24, hull, /*relative=*/true), 1);
}

TEST(NonMaxSuppression, SuppressesAtTheThresholdAndPrefersTheLaterOfEqualScores) {
  // A chain in which neighbours overlap by a third.
  const auto survivors = [](const std::vector<float>& scores, float threshold) {
    std::vector<BoundingBox> boxes;
    for (const float score : scores) {
      boxes.push_back(MakeBox(static_cast<float>(boxes.size()), 0, 2, 1, 0));
      boxes.back().rectified_score = score;
    }
    NonMaxSuppression(boxes, threshold);
    std::vector<float> places;
    // The boxes are 2 long and centred on 0, 1, 2 and so on, so the first corner less 1 gives back
    // the box's place in the input.
    for (const BoundingBox& box : boxes) places.push_back(box.corners[0].x() - 1);
    return places;
  };
  // Box 0 removes box 1, whose overlap equals the threshold. Box 2 survives, since it only touches
  // box 0 and a removed box suppresses nothing.
  EXPECT_THAT(survivors({3, 2, 1}, 1.F / 3), ElementsAre(0, 2));
  // One float step above a third, nothing is removed, which exposes the order: the highest score,
  // then the later of the equal ones.
  EXPECT_THAT(survivors({1, 2, 1}, std::nextafter(1.F / 3, 1.F)), ElementsAre(1, 2, 0));
  // Box 3 comes first and removes box 2, then box 1 removes box 0.
  EXPECT_THAT(survivors({1, 1, 1, 1}, 0.1F), ElementsAre(3, 1));
  // A threshold of 0 is met even by boxes that do not overlap, so only the best one stays.
  EXPECT_THAT(survivors({2, 1, 1, 1, 1}, 0), ElementsAre(0));
}

TEST(NonMaxSuppression, MatchesThePlainFormAlsoForBoxesThatAreNotFinite) {
  example::Random random(4);
  const float oddities[] = {NAN, INFINITY, -INFINITY, 0, -2, 1e-6F, 1e4F, 1e30F};
  for (int round = 0; round < 200; ++round) {
    std::vector<BoundingBox> boxes;
    for (int i = 0; i < round % 70; ++i) {
      // Whole numbers make boxes that just touch.
      std::array v = {random.Around(0, 12), random.Around(0, 12), random.Between(1, 6),
                      random.Between(1, 3), random.Around(0, kPi)};
      if (round % 2 == 0) v = {roundf(v[0]), roundf(v[1]), 4, 2, kPi / 2 * roundf(v[4])};
      if (random.Below(25) == 0) v[random.Below(5)] = oddities[random.Below(8)];
      boxes.push_back(MakeBox(v[0], v[1], v[2], v[3], v[4]));
      // With only 20 possible scores, larger rounds contain many ties, and the order among them
      // must match too.
      boxes.back().rectified_score = static_cast<float>(random.Below(20));
    }
    // These include thresholds below and above any possible overlap, and NaN, for which
    // comparisons are false.
    for (const float threshold : {-1.F, 1e-12F, 0.2F, 2.F, NAN}) {
      std::vector<BoundingBox> actual = boxes;
      std::vector<BoundingBox> expected = boxes;
      NonMaxSuppression(actual, threshold);
      plain::NonMaxSuppression(expected, threshold);
      // Compared as text, so both the order and the fields must agree, even where they are NaN.
      ASSERT_EQ(Describe(actual), Describe(expected)) << "round " << round << ", " << threshold;
    }
  }
}

}  // namespace
}  // namespace velarn::test
