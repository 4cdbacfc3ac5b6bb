// FileStore: the field file and the answer file over OpenFile, and the delete by name.
#include "filestore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/fault.h"
#include "files/open_file.h"
#include "files/same_file.h"

namespace quill {
namespace {

// Keeps up to two files open, one slot per file number, and turns each operation into a call on
// the OpenFile in its slot. Reads, writes and end tests reach the slot through openFile, which
// throws when it is empty, so open must come first. The lock wait is shared by both slots.
int numberOf(DataFile file) { return static_cast<int>(file); }

// Reading the answer file before it is opened gives "cannot read file 2: no file is open as file
// 2".
[[gnu::noinline, gnu::cold]] Fault notOpen(std::string_view doing, DataFile file) {
  const std::string number = std::to_string(numberOf(file));
  return Fault("cannot " + std::string(doing) + " file " + number + ": no file is open as file " +
               number);
}

}  // namespace

FileStore::FileStore() = default;
// Defined here, where OpenFile is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
FileStore::~FileStore() { closeAll(); }

void FileStore::open(Mode mode, DataFile file, const std::string& name, std::string_view role) {
  auto& held = slot(file);
  // Emptied before the new file is opened: if that throws, the slot stays empty and later reads or
  // writes throw the fault of notOpen.
  held.reset();
  held = std::make_unique<OpenFile>(mode, name, role);
  held->setLockWait(lockWait_);
}

// Kept for files opened later, and handed at once to those already open.
void FileStore::setLockWait(LockWait wait) {
  lockWait_ = std::move(wait);
  for (auto& f : files_) {
    if (f) f->setLockWait(lockWait_);
  }
}

OpenFile& FileStore::openFile(DataFile file, std::string_view doing) {
  // Called for every read of a record: the fault is built out of line.
  auto& held = slot(file);
  if (!held) [[unlikely]] {
    throw notOpen(doing, file);
  }
  return *held;
}

void FileStore::writeLine(DataFile file, std::string_view text) {
  openFile(file, "write to").writeLine(text);
}

std::vector<std::string> FileStore::readItems(DataFile file, int count) {
  return openFile(file, "read").readItems(count);
}

void FileStore::readItemsInto(DataFile file, std::string* items, int count) {
  openFile(file, "read").readItemsInto(items, count);
}

bool FileStore::atEnd(DataFile file) { return openFile(file, "read").atEnd(); }

bool FileStore::sameFile(DataFile a, DataFile b) {
  // An empty slot is an answer here, not a fault as in openFile.
  if (!slot(a) || !slot(b)) return false;
  struct stat first {};
  struct stat second {};
  if (::fstat(slot(a)->descriptor(), &first) != 0 || ::fstat(slot(b)->descriptor(), &second) != 0) {
    throw systemFault("cannot compare files " + std::to_string(numberOf(a)) + " and " +
                          std::to_string(numberOf(b)),
                      errno);
  }
  // Qualified because the member of the same name hides the free function.
  return quill::sameFile(first, second);
}

void FileStore::close(DataFile file) { slot(file).reset(); }

void FileStore::closeAll() noexcept {
  for (auto& f : files_) f.reset();
}

void FileStore::remove(const std::string& name) {
  if (name.empty()) throw systemFault("cannot delete", name, ENOENT);
  if (::unlink(name.c_str()) != 0) throw systemFault("cannot delete", name, errno);
}

}  // namespace quill
