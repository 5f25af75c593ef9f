#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "support/temp_dir.h"

namespace velarn::test {

/// The configuration in examples/ for "dsvt" or "flatformer", without its tensor tables.
nlohmann::json ExampleConfig(const std::string& algorithm);

/// The algorithm's section, and the member of it that sets up the index building.
nlohmann::json& SectionOf(nlohmann::json& config);
nlohmann::json& LayerOf(nlohmann::json& config);

/// Gives the configuration the tensor tables that its "params" call for.
void FitTensors(nlohmann::json& config);

/// Writes a "zeros" engine with the tensors of the configuration's tables, and names it there.
void WriteEngine(const TempDir& dir, nlohmann::json& config);

}  // namespace velarn::test
