/*
 * Generates an artificial street scan and stores it as a sample, a PCD file plus a JSON file that
 * names it. MakeStreetScene places the objects, covers them with points and then adds the ground.
 * All steps draw from one Random, so adding, removing or reordering a draw changes everything
 * after it for the same seed.
 */
#include "street_scene.h"

#include <Eigen/Geometry>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "random.h"

namespace velarn::example {
namespace {

using Points = std::vector<Eigen::Vector4f>;

constexpr float kGround = -1.8F;
constexpr int kBeams = 64;
constexpr int kFiringsPerTurn = 1400;
constexpr float kPointsPerSquareMetre = 32;

std::vector<PlacedObject> PlaceObjects(Random& random) {
  std::vector<PlacedObject> objects;
  const auto place = [&](const char* type, float x, float y, const Eigen::Vector3f& size) {
    // Braces evaluate their elements from left to right, which fixes the order of the draws. Half
    // the height is added so that the object stands on the ground: at 1.6 high its center is at
    // -1.
    const Eigen::Vector3f center{random.Around(x, 2), random.Around(y, 0.3F),
                                 kGround + size.z() / 2};
    objects.push_back({type, center, size, random.Around(0, 0.4F)});
  };
  for (const float side : {-1.F, 1.F}) {
    // Neighbours are at least 16 apart and each moves by up to 2, so cars of at most 5 in length
    // cannot overlap.
    for (const float x : {-45.F, -28.F, -12.F, 12.F, 28.F, 45.F}) {
      place("VEHICLE", x, 3 * side, {random.Around(4.5F, 0.5F), 1.9F, random.Around(1.6F, 0.2F)});
    }
    for (const float x : {-24.F, -8.F, 8.F, 24.F}) {
      place("PEDESTRIAN", x, 8 * side, {0.7F, 0.5F, random.Around(1.7F, 0.15F)});
    }
  }
  return objects;
}

// Each beam draws a ring, and the rings thin out with distance.
void AddGround(Random& random, Points& points) {
  for (int firing = 0; firing < kFiringsPerTurn; ++firing) {
    const auto azimuth = static_cast<float>(2 * M_PI * firing / kFiringsPerTurn);
    for (int beam = 0; beam < kBeams; ++beam) {
      // The first beam lands at 1 / 0.3, about 3.3 m, and the last at 1 / 0.014, about 71 m.
      const float ring =
          1 / (0.3F - 0.286F * std::pow(static_cast<float>(beam) / (kBeams - 1), 0.6F));
      const float range = random.Around(ring, 0.004F * ring);
      points.push_back({range * std::cos(azimuth), range * std::sin(azimuth),
                        random.Around(kGround, 0.03F), random.Between(0, 0.3F)});
    }
  }
}

// Points on the four sides and the roof.
void AddSurface(const PlacedObject& object, Random& random, Points& points) {
  const Eigen::Vector3f& size = object.size;
  // The underside is left out. A car of 4.5 by 1.9 by 1.6 has 29.03 square metres, which gives 928
  // points.
  const float area = 2 * (size.x() + size.y()) * size.z() + size.x() * size.y();
  const Eigen::AngleAxisf heading(object.yaw, Eigen::Vector3f::UnitZ());
  for (int i = 0; i < static_cast<int>(area * kPointsPerSquareMetre); ++i) {
    Eigen::Vector3f local{random.Around(0, 0.5F), random.Around(0, 0.5F), random.Around(0, 0.5F)};
    const int face = random.Below(5);
    // Pins one coordinate of the unit cube: faces 0 and 1 are the ends in x, 2 and 3 the sides in
    // y, and 4 the roof.
    local[face / 2] = face % 2 == 0 ? 0.5F : -0.5F;
    // Scales before turning, so that the size applies along the object's own axes.
    const Eigen::Vector3f point = object.center + heading * local.cwiseProduct(size);
    points.push_back({point.x(), point.y(), point.z(), random.Between(0.3F, 1)});
  }
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary);
  // The flush brings out write errors while they can still be checked.
  if (!(file << content << std::flush)) throw std::runtime_error("cannot write " + path);
}

}  // namespace

Scene MakeStreetScene(std::uint32_t seed) {
  Random random(seed);
  Scene scene{{}, PlaceObjects(random)};
  Points points;
  // The objects first: a pillar keeps its first points, and near the sensor the ground can fill it.
  for (const PlacedObject& object : scene.objects) AddSurface(object, random, points);
  AddGround(random, points);
  // Reads the vector's memory as one column per point. The ground alone adds 89600 points, so
  // front() exists.
  scene.points = Eigen::Matrix4Xf::Map(points.front().data(), 4, points.size()).transpose();
  return scene;
}

void WriteSample(const Scene& scene, const std::string& folder, const std::string& name) {
  // Absolute, so that the path in the JSON file holds from any working directory.
  const std::string stem = std::filesystem::absolute(folder) / name;
  const std::string count = std::to_string(scene.points.rows());
  // In this shape the four values of a point lie next to each other, as the header below declares.
  const Eigen::Matrix4Xf records = scene.points.transpose();
  WriteFile(
      stem + ".pcd",
      "VERSION 0.7\nFIELDS x y z intensity\nSIZE 4 4 4 4\nTYPE F F F F\nCOUNT 1 1 1 1\nWIDTH " +
          count + "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " + count + "\nDATA binary\n" +
          std::string(reinterpret_cast<const char*>(records.data()),
                      records.size() * sizeof(float)));
  // Written last, so a failed point file leaves no new sample that refers to it.
  WriteFile(stem + ".json", nlohmann::json{{"points_path", stem + ".pcd"}}.dump() + "\n");
}

}  // namespace velarn::example
