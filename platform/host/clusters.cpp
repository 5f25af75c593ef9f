/*
 * Finds boxes by plain geometry: it estimates one ground height for the whole scan, collects the
 * points clear of it into a map of cells, and fits one upright box to each connected group of
 * cells. The map drives the main loop. TakeGroup removes what it returns, so the loop ends when
 * the map is empty. The boxes are sorted by score last, once they are all known.
 */
#include "clusters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>

namespace velarn::host {
namespace {

constexpr float kGroundClearance = 0.3F;
constexpr float kSmallestSide = 0.1F;
constexpr float kLongestPedestrian = 1.2F;
constexpr float kLongestCyclist = 2.5F;
constexpr float kPointsForHalfScore = 20;
constexpr std::size_t kScoreColumn = 8;

struct Point {
  float x, y, z;
};
using Points = std::vector<Point>;
using Cells = std::map<std::pair<std::int64_t, std::int64_t>, Points>;

// Starts inverted, so the first value added sets both ends. Middle has no meaning before that.
struct Span {
  float low = std::numeric_limits<float>::max();
  float high = std::numeric_limits<float>::lowest();

  void Add(float value) {
    low = std::min(low, value);
    high = std::max(high, value);
  }
  float Middle() const { return (low + high) / 2; }
  // The lower limit gives a single point, or points in a line, a side of 0.1 and so an area above
  // zero.
  float Size() const { return std::max(high - low, kSmallestSide); }
};

template <typename Visit>
void ForEachPoint(const Pillars& pillars, std::size_t pillar, Visit visit) {
  // A negative count becomes 0 and one above the slots is cut to them, so a wrong count cannot
  // lead the reads into the next pillar.
  const auto count = std::min<std::size_t>(std::max(pillars.num_points[pillar], 0), pillars.slots);
  for (std::size_t slot = 0; slot < count; ++slot) {
    const float* point = pillars.features + (pillar * pillars.slots + slot) * pillars.channels;
    visit(Point{point[0], point[1], point[2]});
  }
}

// Many pillars hold nothing but a roof, so the ground is the lower quartile of their lowest points.
float GroundHeight(const Pillars& pillars) {
  std::vector<float> lowest;
  for (std::size_t pillar = 0; pillar < pillars.count; ++pillar) {
    Span heights;
    ForEachPoint(pillars, pillar, [&](Point point) { heights.Add(point.z); });
    // A pillar without points adds the largest float, which sorts behind the real heights.
    lowest.push_back(heights.low);
  }
  // With 8 pillars this is index 2, the third lowest. The list must not be empty, which
  // FindClusters ensures.
  const std::size_t quartile = lowest.size() / 4;
  std::nth_element(lowest.begin(), lowest.begin() + quartile, lowest.end());
  return lowest[quartile];
}

Cells RaisedCells(const Pillars& pillars, float ground) {
  Cells cells;
  for (std::size_t pillar = 0; pillar < pillars.count; ++pillar) {
    const int* coords = pillars.coords + pillar * pillars.coord_width;
    ForEachPoint(pillars, pillar, [&](Point point) {
      // The key is (y, x). Pillars with equal coordinates share a cell.
      if (point.z > ground + kGroundClearance) cells[{coords[2], coords[3]}].push_back(point);
    });
  }
  return cells;
}

// Removes the first cell and all that are connected to it by a side or a corner.
Points TakeGroup(Cells& cells) {
  Points group;
  std::vector<Cells::key_type> pending = {cells.begin()->first};
  while (!pending.empty()) {
    // Extraction yields an empty node for a cell that holds no raised points or was already taken.
    // That ends the search, since each cell taken queues all nine positions around and including
    // itself.
    const auto cell = cells.extract(pending.back());
    pending.pop_back();
    if (cell.empty()) continue;
    group.insert(group.end(), cell.mapped().begin(), cell.mapped().end());
    for (const int dy : {-1, 0, 1}) {
      for (const int dx : {-1, 0, 1}) {
        pending.emplace_back(cell.key().first + dy, cell.key().second + dx);
      }
    }
  }
  return group;
}

// The box of least area among the headings of whole degrees, with its length the longer side.
BoxRow FitBox(const Points& points, float ground) {
  // Equals n / (n + 20) for n points: 20 points score 0.5 and 60 score 0.75.
  const float score = 1 - 1 / (1 + static_cast<float>(points.size()) / kPointsForHalfScore);
  // Starting at the ground makes the box stand on it, although the points begin 0.3 higher.
  Span heights{ground, ground};
  for (const Point& point : points) heights.Add(point.z);

  BoxRow best{};
  float least_area = std::numeric_limits<float>::infinity();
  // Half a turn is enough, because a box turned by 180 degrees covers the same area.
  for (int degrees = -90; degrees < 90; ++degrees) {
    const auto sine = static_cast<float>(std::sin(degrees * M_PI / 180));
    const auto cosine = static_cast<float>(std::cos(degrees * M_PI / 180));
    Span along;
    Span across;
    for (const Point& point : points) {
      along.Add(point.x * cosine + point.y * sine);
      across.Add(point.y * cosine - point.x * sine);
    }
    const float length = along.Size();
    const float width = across.Size();
    // Skipping the headings with the shorter side along them loses no box: the heading 90 degrees
    // away has the same box with its sides swapped. Of equal areas, the first heading stays.
    if (length < width || length * width >= least_area) continue;
    least_area = length * width;
    // Turns the middle from the axes of the heading back to x and y.
    const float x = along.Middle() * cosine - across.Middle() * sine;
    const float y = along.Middle() * sine + across.Middle() * cosine;
    const float type = length > kLongestCyclist ? 0.F : length > kLongestPedestrian ? 2.F : 1.F;
    best = {x,    y,    heights.Middle(), length, width, heights.Size(), sine, cosine, score,
            type, score};
  }
  return best;
}

}  // namespace

std::vector<BoxRow> FindClusters(const Pillars& pillars) {
  // GroundHeight needs at least one pillar.
  if (pillars.count == 0) return {};
  const float ground = GroundHeight(pillars);
  std::vector<BoxRow> boxes;
  for (Cells cells = RaisedCells(pillars, ground); !cells.empty();) {
    boxes.push_back(FitBox(TakeGroup(cells), ground));
  }
  // Boxes of equal score keep the order in which their groups left the map, so equal input gives
  // equal output.
  std::stable_sort(boxes.begin(), boxes.end(), [](const BoxRow& a, const BoxRow& b) {
    return a[kScoreColumn] > b[kScoreColumn];
  });
  return boxes;
}

}  // namespace velarn::host
