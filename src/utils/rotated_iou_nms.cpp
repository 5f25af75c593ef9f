#include "utils/rotated_iou_nms.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace velarn {
namespace {

using base::BoundingBox;
using Vector = Eigen::Vector2d;

constexpr double kParallel = 1e-14;
// Edges that miss each other by less than this share of their length still cross.
constexpr double kEdgeSlack = 1e-5;
constexpr double kSamePointSquared = 1e-8;
constexpr double kNoArea = 1e-14;

// In float, nearly coinciding edges cross at random places and turns get the wrong sign.
Vector Between(Point2D from, Point2D to) { return {double{to.x} - from.x, double{to.y} - from.y}; }

double Cross(const Vector& a, const Vector& b) { return a.x() * b.y() - a.y() * b.x(); }

// Positive when `point` lies to the left of the line.
double SideOf(Point2D from, Point2D to, Point2D point) {
  return Cross(Between(from, to), Between(from, point));
}

bool IsOnEdge(double share) { return share > -kEdgeSlack && share < 1 + kEdgeSlack; }

int AddCrossings(const Outline& a, const Outline& b, PointList& candidates) {
  int count = 0;
  for (int i = 0; i < 4; ++i) {
    const Vector edge_a = Between(a[i], a[(i + 1) % 4]);
    for (int j = 0; j < 4; ++j) {
      const Vector edge_b = Between(b[j], b[(j + 1) % 4]);
      const double denominator = Cross(edge_b, edge_a);
      if (std::abs(denominator) <= kParallel) continue;
      const Vector gap = Between(a[i], b[j]);
      const double along_a = Cross(edge_b, gap) / denominator;
      const double along_b = Cross(edge_a, gap) / denominator;
      if (!IsOnEdge(along_a) || !IsOnEdge(along_b)) continue;
      candidates[count++] = {static_cast<float>(a[i].x + along_a * edge_a.x()),
                             static_cast<float>(a[i].y + along_a * edge_a.y())};
    }
  }
  return count;
}

// The boundary counts as inside. An outline that rounding has collapsed contains nothing.
bool Contains(const Outline& outline, Point2D point) {
  int left = 0;
  int right = 0;
  for (int i = 0; i < 4; ++i) {
    const double side = SideOf(outline[i], outline[(i + 1) % 4], point);
    left += side >= 0;
    right += side <= 0;
  }
  return (left == 4) != (right == 4);
}

Outline OutlineOf(const BoundingBox& box) {
  Outline outline;
  for (int i = 0; i < 4; ++i) outline[i] = {box.corners[i].x(), box.corners[i].y()};
  return outline;
}

float AreaOf(const BoundingBox& box) { return box.size.x() * box.size.y(); }

// Boxes whose bounds do not touch have an overlap of 0.
struct Bounds {
  Eigen::Array2f low;
  Eigen::Array2f high;
};

Bounds BoundsOf(const BoundingBox& box) {
  Bounds bounds{box.corners[0], box.corners[0]};
  bool finite = std::isfinite(AreaOf(box));
  for (const Eigen::Vector2f& corner : box.corners) {
    finite = finite && corner.allFinite();
    bounds = {bounds.low.min(corner.array()), bounds.high.max(corner.array())};
  }
  // The overlap of a box that is not finite may not be a number, however far away the other is.
  if (!finite) bounds = {{-INFINITY, -INFINITY}, {INFINITY, INFINITY}};
  const auto margin = static_cast<float>(2 * kEdgeSlack) * (bounds.high - bounds.low).sum();
  return {bounds.low - margin, bounds.high + margin};
}

// Bounds with a number each, ordered by their left edge so that a search sees one strip only.
class BoundsIndex {
 public:
  void Add(const Bounds& bounds, std::size_t number) {
    entries.insert(FirstFrom(bounds.low.x()), {bounds, number});
    widest = std::max(widest, double{bounds.high.x()} - bounds.low.x());
  }

  template <typename Predicate>
  bool AnyTouching(const Bounds& bounds, Predicate predicate) const {
    for (auto entry = FirstFrom(bounds.low.x() - widest);
         entry != entries.end() && entry->bounds.low.x() <= bounds.high.x(); ++entry) {
      // One branch for all three tests, because each alone is unpredictable.
      const bool touches = (bounds.low.x() <= entry->bounds.high.x()) &
                           (bounds.low.y() <= entry->bounds.high.y()) &
                           (entry->bounds.low.y() <= bounds.high.y());
      if (touches && predicate(entry->number)) return true;
    }
    return false;
  }

 private:
  struct Entry {
    Bounds bounds;
    std::size_t number;
  };

  std::vector<Entry>::const_iterator FirstFrom(double left) const {
    return std::partition_point(entries.begin(), entries.end(),
                                [&](const Entry& entry) { return entry.bounds.low.x() < left; });
  }

  std::vector<Entry> entries;
  double widest = 0;
};

// Indices by falling score, the later of two equal scores first.
std::vector<std::size_t> Rank(const std::vector<BoundingBox>& boxes) {
  std::vector<std::pair<float, std::size_t>> scores(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) scores[i] = {boxes[i].rectified_score, i};
  std::stable_sort(scores.begin(), scores.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::size_t> ranking(boxes.size());
  std::transform(scores.rbegin(), scores.rend(), ranking.begin(),
                 [](const auto& score) { return score.second; });
  return ranking;
}

}  // namespace

int IntersectionPoints(const Outline& a, const Outline& b, PointList& candidates) {
  int count = AddCrossings(a, b, candidates);
  for (const Point2D corner : a) {
    if (Contains(b, corner)) candidates[count++] = corner;
  }
  for (const Point2D corner : b) {
    if (Contains(a, corner)) candidates[count++] = corner;
  }
  return count;
}

bool ComparePoints(Point2D p, Point2D q) {
  // No tolerance: a band of "nearly collinear" is not transitive, and scrambles the order.
  const double cross = p.Cross(q);
  return cross != 0 ? cross > 0 : p.SquaredNorm() < q.SquaredNorm();
}

int ConvexHull(const PointList& points, int count, PointList& hull, bool relative) {
  const Point2D start =
      *std::min_element(points.begin(), points.begin() + count,
                        [](Point2D p, Point2D q) { return p.y != q.y ? p.y < q.y : p.x < q.x; });
  // Sorted by insertion, which unlike std::sort stays within the array when a point is NaN.
  for (int i = 0; i < count; ++i) {
    const Point2D offset = points[i] - start;
    int place = i;
    for (; place > 0 && ComparePoints(offset, hull[place - 1]); --place) {
      hull[place] = hull[place - 1];
    }
    hull[place] = offset;
  }

  int size = 1;  // The start has sorted first.
  for (int i = 1; i < count; ++i) {
    if (size == 1 && hull[i].SquaredNorm() <= kSamePointSquared) continue;
    while (size > 1 && SideOf(hull[size - 2], hull[size - 1], hull[i]) <= 0) --size;
    hull[size++] = hull[i];
  }
  if (!relative) {
    for (int i = 0; i < size; ++i) hull[i] = {hull[i].x + start.x, hull[i].y + start.y};
  }
  return size;
}

float TriangleFanArea(const PointList& points, int count) {
  double twice_area = 0;
  for (int i = 1; i + 1 < count; ++i) {
    twice_area += std::abs(SideOf(points[0], points[i], points[i + 1]));
  }
  return static_cast<float>(twice_area / 2);
}

float PolygonArea(const PointList& points, int count) {
  return count < 3 ? 0 : TriangleFanArea(points, count);
}

float IntersectionArea(const Outline& a, const Outline& b) {
  PointList candidates;
  const int count = IntersectionPoints(a, b, candidates);
  if (count < 3) return 0;
  PointList hull;
  return PolygonArea(hull, ConvexHull(candidates, count, hull, /*relative=*/true));
}

float RotatedIoU(const BoundingBox& a, const BoundingBox& b) {
  if (AreaOf(a) < kNoArea || AreaOf(b) < kNoArea) return 0;
  const float overlap = IntersectionArea(OutlineOf(a), OutlineOf(b));
  return overlap / (AreaOf(a) + AreaOf(b) - overlap);
}

float RotatedIoMin(const BoundingBox& a, const BoundingBox& b) {
  if (AreaOf(a) < kNoArea || AreaOf(b) < kNoArea) return 0;
  const double overlap = IntersectionArea(OutlineOf(a), OutlineOf(b));
  return static_cast<float>(overlap / (std::min(AreaOf(a), AreaOf(b)) + 1e-6));
}

void NonMaxSuppression(std::vector<BoundingBox>& boxes, float iou_threshold) {
  if (boxes.size() < 2) return;
  std::vector<std::size_t> kept;
  BoundsIndex kept_bounds;
  for (const std::size_t index : Rank(boxes)) {
    const Bounds bounds = BoundsOf(boxes[index]);
    const auto suppresses = [&](std::size_t other) {
      // Negated, so that an overlap that is not a number suppresses.
      return !(std::abs(RotatedIoU(boxes[index], boxes[other])) < iou_threshold);
    };
    if (kept_bounds.AnyTouching(bounds, suppresses)) continue;
    kept.push_back(index);
    kept_bounds.Add(bounds, index);
    if (!(iou_threshold > 0)) break;  // Even an overlap of 0 suppresses all others.
  }

  std::vector<BoundingBox> survivors;
  survivors.reserve(kept.size());
  for (const std::size_t index : kept) survivors.push_back(std::move(boxes[index]));
  boxes = std::move(survivors);
}

}  // namespace velarn
