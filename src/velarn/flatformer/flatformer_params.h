/*
 * Holds the FlatFormer limits beside the shared pillar parameters and reads both, logging an
 * exception and returning false.
 */
#pragma once

#include "common/json_params_get.h"
#include "velarn/param_checks.h"
#include "velarn/pillar_params.h"

namespace velarn {

struct FlatFormerParams final : PillarParams {
  bool FromJson(const nlohmann::json& params) override {
    return ReadOrLog({__FILE__, __LINE__}, "FlatFormer", [&] {
      return ReadVoxelKeys(params) && GetParam(params, "max_group_num", max_group_num) &&
             GetParam(params, "group_size", group_size) && ReadOutputKeys(params) &&
             GetParam(params, "min_group_num", min_group_num) &&
             GetParam(params, "min_voxel_num", min_voxel_num);
    });
  }

  int max_group_num = 0;
  // Slots in a row of "flat2win"; the "flattened_window_mapping" node must give the same number.
  int group_size = 0;
  int min_group_num = 0;
};

}  // namespace velarn
