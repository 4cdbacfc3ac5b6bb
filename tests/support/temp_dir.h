// A private temporary folder as the current folder, and whole-file reads and writes, for tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quill::test {

// Makes a fresh folder under the system's temporary folder and makes it the current folder for
// its lifetime; removes it afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// The whole content of a file, or "<missing>" when it cannot be read.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quill::test
