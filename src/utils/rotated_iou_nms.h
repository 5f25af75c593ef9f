#pragma once

#include <array>
#include <vector>

#include "velarn/base_types.h"

namespace velarn {

struct Point2D {
  float x;
  float y;

  /// In double, where the products of floats are exact, and so is the sign of the result.
  double Cross(Point2D other) const { return double{x} * other.y - double{y} * other.x; }
  double SquaredNorm() const { return double{x} * x + double{y} * y; }
  Point2D operator-(Point2D other) const { return {x - other.x, y - other.y}; }
};

/// Consecutive corners, in either turning direction.
using Outline = std::array<Point2D, 4>;

/// Room for all that two outlines can yield: 16 crossings and 8 corners.
using PointList = std::array<Point2D, 24>;

/// Writes the points that bound the overlap of two outlines, some of them several times, and
/// returns their count.
int IntersectionPoints(const Outline& a, const Outline& b, PointList& candidates);

/// Whether `p` comes before `q` counter-clockwise around the origin; on one ray, the nearer does.
bool ComparePoints(Point2D p, Point2D q);

/// Writes the convex hull of one or more points, counter-clockwise from the lowest, and returns its
/// size. With `relative` the hull is moved so that it starts at the origin.
int ConvexHull(const PointList& points, int count, PointList& hull, bool relative);

/// The area of a convex polygon of at least three points.
float TriangleFanArea(const PointList& points, int count);
float PolygonArea(const PointList& points, int count);
float IntersectionArea(const Outline& a, const Outline& b);

/// Intersection over union seen from above, from `corners` and `size`; 0 when a box has no area.
/// Within 1e-3 for sides of 0.4 to 18 m anywhere within 100 m, also when edges nearly coincide.
float RotatedIoU(const base::BoundingBox& a, const base::BoundingBox& b);

/// The same over the smaller area in place of the union.
float RotatedIoMin(const base::BoundingBox& a, const base::BoundingBox& b);

/// Sorts the boxes by falling `rectified_score`, the later of two equal ones first, and keeps each
/// whose RotatedIoU with every box kept before it is below the threshold.
void NonMaxSuppression(std::vector<base::BoundingBox>& boxes, float iou_threshold);

}  // namespace velarn
