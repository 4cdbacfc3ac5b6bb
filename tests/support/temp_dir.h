// Private temporary folders (one as the current folder), and whole-file reads and writes, for
// tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quill::test {

// Makes a fresh folder "stem-XXXXXX" under the system's temporary folder. Throws
// std::runtime_error when it cannot.
std::filesystem::path makeTempDir(std::string_view stem);

// A fresh temporary folder, removed with the object.
class ScratchDir {
 public:
  explicit ScratchDir(std::string_view stem = "quill-test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A fresh temporary folder that is the current folder for its lifetime; removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  ScratchDir dir_;
  std::filesystem::path previous_;
};

// The whole content of a file, or "<missing>" when it cannot be read.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quill::test
