/*
 * Prepares a detector configuration in steps that build on each other. An example is loaded
 * without its input tables, a test adjusts the parameters, FitTensors derives the tables from
 * them, and WriteEngine turns the tables into an engine file. A parameter changed after FitTensors
 * is not reflected in the tables or the engine.
 */
#include "support/configs.h"

#include "plain/network.h"
#include "utils/config_convert.h"

namespace velarn::test {

using Json = nlohmann::json;

Json ExampleConfig(const std::string& algorithm) {
  Json config = Json::parse(ConvertFile(VELARN_ROOT "/examples/" + algorithm + ".toml", "toml"));
  SectionOf(config)["network"].erase("inputs");
  return config;
}

// The algorithm's name doubles as the key of its section. The result refers into config, so edits
// through it change the caller's copy.
Json& SectionOf(Json& config) { return config[config["algorithm"].get<std::string>()]; }

Json& LayerOf(Json& config) {
  const bool is_dsvt = config["algorithm"] == "dsvt";
  return SectionOf(config)[is_dsvt ? "dsvt_input_layer" : "flattened_window_mapping"];
}

void FitTensors(Json& config) {
  Json& section = SectionOf(config);
  for (const plain::Tensor& input : plain::Network(config).inputs) {
    section["network"]["inputs"][input.name] = {
        {"shape", input.max_dims}, {"dtype", input.dtype}, {"dynamic_axis", input.count_axis}};
  }
  // Only the shape is set here. WriteEngine also reads a dtype from this table.
  section["network"]["outputs"]["pred_box"]["shape"] = {section["params"]["output_rows"],
                                                        section["params"]["output_cols"]};
}

void WriteEngine(const TempDir& dir, Json& config) {
  Json& network = SectionOf(config)["network"];
  Json engine = {{"format", "velarn-host-engine/1"}, {"model", "zeros"}};
  for (const std::string table : {"inputs", "outputs"}) {
    for (const auto& [name, tensor] : network[table].items()) {
      Json binding = {{"name", name},
                      {"input", table == "inputs"},
                      {"dtype", tensor["dtype"]},
                      {"shape", tensor["shape"]},
                      {"max_shape", tensor["shape"]}};
      // An input of shape [2000, 4] with dynamic axis 0 becomes [-1, 4], while its max_shape stays
      // [2000, 4].
      if (table == "inputs") binding["shape"][tensor["dynamic_axis"].get<int>()] = -1;
      engine["bindings"].push_back(binding);
    }
  }
  network["engine"] = dir.Write("engine.json", engine.dump());
}

}  // namespace velarn::test
