/*
 * Builds the input tensors of one of two network layouts from a point cloud, following the JSON
 * configuration. The constructor fixes the tensors and their largest sizes; Prepare then zeroes
 * them, voxelizes the points and derives the index tensors from the voxel coordinates. The dsvt
 * layout groups voxels into sets of 36 per window, the other into flat groups with serpentine
 * orders. The builders address tensors by position in inputs, so the order in the constructor must
 * match the numbers they pass to Write.
 */
#include "plain/network.h"

#include <cmath>
#include <cstring>
#include <numeric>

#include "plain/geometry.h"

namespace velarn::plain {

Network::Network(const nlohmann::json& config) : is_dsvt(config["algorithm"] == "dsvt") {
  const nlohmann::json& section = config[config["algorithm"].get<std::string>()];
  params = section["params"];
  layer = section[is_dsvt ? "dsvt_input_layer" : "flattened_window_mapping"];
  const int voxels = params["max_voxel_input"];
  inputs = {{is_dsvt ? "pillar_features" : "voxels", "float32",
             Ints{voxels, params["max_point_per_voxel"], params["input_points_channel"]}, 0},
            {is_dsvt ? "pillar_coors" : "pillar_coords", "int32", {voxels, 4}, 0},
            {"voxel_num_points", "int32", {voxels}, 0}};
  if (is_dsvt) {
    const Ints sets = {2, params["max_set_num"], 36};
    inputs.push_back({"set_voxel_inds_tensor_shift_0", "int32", sets, 1});
    inputs.push_back({"set_voxel_inds_tensor_shift_1", "int32", sets, 1});
    inputs.push_back({"set_voxel_masks_tensor_shift_0", "bool", sets, 1});
    inputs.push_back({"set_voxel_masks_tensor_shift_1", "bool", sets, 1});
    inputs.push_back({"coors_in_win", "int32", {2, voxels, 3}, 1});
  } else {
    inputs.push_back({"flat2win", "int32", Ints{params["max_group_num"], params["group_size"]}, 0});
    for (const char* name :
         {"win2flat", "mapping_x", "mapping_y", "mapping_x_shift", "mapping_y_shift"}) {
      inputs.push_back({name, "int32", {voxels}, 0});
    }
  }
  // Storage is sized once for the largest dimensions: one byte per bool, four for the other types.
  for (Tensor& input : inputs) {
    std::size_t size = input.dtype == "bool" ? 1 : 4;
    for (const int extent : input.max_dims) size *= extent;
    input.bytes.resize(size);
  }
}

void Network::Prepare(const Eigen::Ref<const Eigen::MatrixXf>& points) {
  // Voxelize counts up in voxel_num_points and leaves unused slots unwritten, so values from the
  // previous cloud would otherwise remain.
  for (Tensor& input : inputs) std::memset(input.bytes.data(), 0, input.bytes.size());
  const Ints& shape = inputs[0].max_dims;
  const VoxelTensors out{shape[0],           shape[1],         shape[2],
                         Write<float>(0, 0), Write<int>(1, 0), Write<int>(2, 0)};
  const int voxel_num = Voxelize(points, params["voxel_size"], params["pointcloud_range"], out);
  for (const int input : {0, 1, 2}) inputs[input].count = voxel_num;
  const Eigen::MatrixXi coords = VoxelCoords(out.coords, voxel_num, 4);
  if (!is_dsvt) BuildGroups(voxel_num);
  for (const int shift : {0, 1}) is_dsvt ? BuildSets(coords, shift) : BuildOrders(coords, shift);
}

// Spreads the voxels of each window over whole sets of 36 slots, in two orders, and masks the
// repeats. Relies on at most one voxel per cell, so that a rank within a window stays below
// volume.
void Network::BuildSets(const Eigen::MatrixXi& coords, int shift) {
  const int n = static_cast<int>(coords.rows());
  const auto [wx, wy, wz] = layer["windows_shape"][shift].get<std::array<int, 3>>();
  const auto [sx, sy, sz] = layer["shift_list"][shift].get<std::array<int, 3>>();
  // The extra window takes coordinates that the shift pushes past the last one: an extent of 10
  // with windows of 4 gives 3 + 1 = 4.
  const int ny = static_cast<int>(std::ceil(layer["sparse_shape"][1].get<double>() / wy) + 1);
  const int nz = static_cast<int>(std::ceil(layer["sparse_shape"][2].get<double>() / wz) + 1);
  const int volume = wx * wy * wz;

  // Both shifts share this tensor; the second starts after the first one's n rows of three.
  int* inner = Write<int>(7, n) + shift * n * 3;
  Ints window_index(n);
  for (int i = 0; i < n; ++i) {
    const int x = coords(i, 3) + sx;
    const int y = coords(i, 2) + sy;
    const int z = coords(i, 1) + sz;
    window_index[i] = z / wz + nz * (y / wy + ny * (x / wx));
    inner[i * 3] = z % wz;
    inner[i * 3 + 1] = y % wy;
    inner[i * 3 + 2] = x % wx;
  }

  const auto [labels, window, sizes] = UniqueWithCounts(window_index);
  Ints slot_keys;
  for (int w = 0; w < static_cast<int>(sizes.size()); ++w) {
    const int sets = static_cast<int>(std::ceil(static_cast<float>(sizes[w]) / 36));
    for (int slot = 0; slot < sets * 36; ++slot) {
      // 40 voxels need 2 sets, or 72 slots, and slot s takes rank floor(s * 40 / 72): 0, 0, 1 and
      // so on up to 39. The step is at most 1, so no voxel is skipped.
      const float rank = static_cast<float>(slot * sizes[w]) / static_cast<float>(sets * 36.0);
      slot_keys.push_back(static_cast<int>(std::floor(rank)) + w * volume);
    }
  }
  const int slots = static_cast<int>(slot_keys.size());

  Ints seen(sizes.size());
  Ints appearance(n);
  Ints keys(n);
  for (int i = 0; i < n; ++i) {
    appearance[i] = seen[window[i]]++;
    keys[i] = window[i] * volume + appearance[i];
  }
  // Sorts by window, then by appearance, so position p has the same window here as in the sorted
  // orders below, and the appearance found there is p's rank within that window.
  const Ints base_order = ArgSort(keys);

  Ints rank_table(sizes.size() * volume, -1);
  for (const int block : {0, 1}) {
    for (int i = 0; i < n; ++i) {
      const int z = inner[i * 3];
      const int y = inner[i * 3 + 1];
      const int x = inner[i * 3 + 2];
      // The first block runs along x within each y, the second along y within each x; z varies
      // fastest in both.
      keys[i] = window[i] * volume + wz * (block == 0 ? x + wx * y : y + wy * x) + z;
    }
    const Ints order = ArgSort(keys);
    for (int p = 0; p < n; ++p) {
      rank_table[window[order[p]] * volume + appearance[base_order[p]]] = order[p];
    }
    int* inds = Write<int>(3 + shift, slots / 36) + block * slots;
    bool* masks = Write<bool>(5 + shift, slots / 36) + block * slots;
    for (int s = 0; s < slots; ++s) inds[s] = rank_table[slot_keys[s]];
    // A slot is masked when it repeats the one before it. The first slot of a set is compared with
    // -1, which no filled slot holds, so it stays unmasked.
    for (int s = 0; s < slots; ++s) masks[s] = inds[s] == (s % 36 == 0 ? -1 : inds[s - 1]);
  }
}

void Network::BuildGroups(int voxel_num) {
  const int size = layer["group_size"];
  const int groups = (voxel_num + size - 1) / size;
  int* flat2win = Write<int>(3, groups);
  for (int i = 0; i < groups * size; ++i) {
    // Fills the tail of the last group from the same places one group earlier: 6 voxels in groups
    // of 4 end with 2, 3. A single group has none before it and wraps around instead. With no
    // voxels the loop does not run, so the modulo never sees 0.
    flat2win[i] = i < voxel_num ? i : groups == 1 ? i % voxel_num : i - size;
  }
  int* win2flat = Write<int>(4, voxel_num);
  std::iota(win2flat, win2flat + voxel_num, 0);
}

// Sorts the voxels along two serpentine paths, one per axis; the second shift moves the windows by
// half their size.
void Network::BuildOrders(const Eigen::MatrixXi& coords, int shift) {
  const int n = static_cast<int>(coords.rows());
  const auto [wx, wy] = layer["windows_shape"].get<std::array<int, 2>>();
  const auto [cells_x, cells_y] = layer["sparse_shape"].get<std::array<float, 2>>();
  const int a = 2 * wx;
  const int b = 2 * wy;
  // Doubling leaves room for the reversed rows: c * window_y minus window_x still exceeds the keys
  // of the row before.
  const int c = 2 * static_cast<int>(std::ceil(cells_x / static_cast<float>(wx)) + 1);
  const int d = 2 * static_cast<int>(std::ceil(cells_y / static_cast<float>(wy)) + 1);
  const auto s = [](int value) { return value % 2 == 1 ? -1 : 1; };
  std::array<Ints, 2> keys = {Ints(n), Ints(n)};
  for (int i = 0; i < n; ++i) {
    const auto [window_x, x] = std::div(coords(i, 3) + shift * (wx / 2), wx);
    const auto [window_y, y] = std::div(coords(i, 2) + shift * (wy / 2), wy);
    // Odd rows and columns run backwards, so the path turns instead of jumping. With wy = 4, b is
    // 8: x = 0 gives 0 to 3 for rising y, x = 1 gives 8 down to 5, so both meet at y = 3.
    keys[0][i] = (c * window_y + s(window_y) * window_x) * a * b + s(window_y) * (b * x + s(x) * y);
    keys[1][i] = (d * window_x + s(window_x) * window_y) * a * b + s(window_x) * (a * y + s(y) * x);
  }
  for (const int axis : {0, 1}) {
    const Ints order = ArgSort(keys[axis]);
    // Tensors 5 and 6 take the unshifted x and y orders, 7 and 8 the shifted ones.
    std::copy(order.begin(), order.end(), Write<int>(5 + 2 * shift + axis, n));
  }
}

}  // namespace velarn::plain
