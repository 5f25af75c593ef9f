/*
 * Adds two set counts to the parameters that PillarParams already holds.
 */
#pragma once

#include "velarn/pillar_params.h"

namespace velarn {

struct DSVTParams final : PillarParams {
  bool FromJson(const nlohmann::json& params) override;

  int max_set_num = 0;
  int min_set_num = 0;
};

}  // namespace velarn
