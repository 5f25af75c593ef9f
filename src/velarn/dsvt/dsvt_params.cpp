/*
 * Reads the DSVT parameters from JSON in a chain that stops at the first failed read, and turns an
 * exception into a logged false.
 */
#include "velarn/dsvt/dsvt_params.h"

#include "common/json_params_get.h"
#include "velarn/param_checks.h"

namespace velarn {

bool DSVTParams::FromJson(const nlohmann::json& params) {
  return ReadOrLog({__FILE__, __LINE__}, "DSVT", [&] {
    return ReadVoxelKeys(params) && GetParam(params, "max_set_num", max_set_num) &&
           ReadOutputKeys(params) && GetParam(params, "min_set_num", min_set_num) &&
           GetParam(params, "min_voxel_num", min_voxel_num);
  });
}

}  // namespace velarn
