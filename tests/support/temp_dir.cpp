// Private temporary folders, one as the current folder, and whole-file reads and writes.
#include "temp_dir.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quill::test {

// Makes uniquely named folders and ties their removal to objects, and reads and writes whole
// files. TempDir builds on ScratchDir, adding the change of current folder and the way back.
std::filesystem::path makeTempDir(std::string_view stem) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error(std::string("mkdtemp failed: ") + std::strerror(errno));
  }
  return pattern;
}

ScratchDir::ScratchDir(std::string_view stem) : path_(makeTempDir(stem)) {}

ScratchDir::~ScratchDir() {
  // The error_code overload reports a failed removal instead of throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// `dir_` is constructed before this body and destroyed after the destructor's body, so the old
// current folder is back before the temporary one is removed.
TempDir::TempDir() : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir_.path());
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace quill::test
