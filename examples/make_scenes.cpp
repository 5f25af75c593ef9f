// Writes a few street scenes as samples for velarn_eval.
#include <exception>
#include <iostream>
#include <string>

#include "street_scene.h"

int main(int argc, char** argv) try {
  if (argc != 2) {
    std::cerr << "Usage: " << argv[0] << " <folder>\n";
    return 1;
  }
  // The seed fixes the scene, so a rerun writes the same pairs of files, street_1 to street_4,
  // over the earlier ones.
  for (const int seed : {1, 2, 3, 4}) {
    using namespace velarn::example;
    WriteSample(MakeStreetScene(seed), argv[1], "street_" + std::to_string(seed));
  }
  return 0;
} catch (const std::exception& error) {
  std::cerr << error.what() << '\n';
  return 1;
}
