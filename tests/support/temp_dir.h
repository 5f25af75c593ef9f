/*
 * Gives a test its own folder for files, which exists from the constructor to the destructor.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace velarn::test {

/// A new folder that is removed with all its contents.
class TempDir {
 public:
  TempDir() : root(std::filesystem::temp_directory_path() / "velarn-XXXXXX") {
    // mkdtemp overwrites the six X's in place, so afterwards root holds the real name.
    if (mkdtemp(root.data()) == nullptr) throw std::runtime_error("cannot create " + root);
  }
  ~TempDir() {
    std::error_code ignored;
    // The overload with an error code reports a failure without throwing, as a destructor must not
    // throw.
    std::filesystem::remove_all(root, ignored);
  }
  // A copy would remove the folder while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path(const std::string& name) const { return root + "/" + name; }

  /// Returns the file's path.
  std::string Write(const std::string& name, const std::string& content) const {
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the path is returned.
    std::ofstream(Path(name), std::ios::binary) << content;
    return Path(name);
  }

  std::string Read(const std::string& name) const {
    std::ifstream file(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

 private:
  std::string root;
};

}  // namespace velarn::test
