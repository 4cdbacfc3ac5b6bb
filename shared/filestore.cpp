// FileStore: files 1 and 2 over OpenFile, the delete by name, and the printer line.
#include "filestore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "fault.h"
#include "open_file.h"

namespace quill {
namespace {

// Holds up to two open files, numbers 1 and 2 in slots 0 and 1, and passes reads and writes on to
// the one asked for. These go through file(), which throws for a wrong number or an empty slot,
// while sameFile and close accept both quietly. The lock wait is kept here as well, so that files
// opened later get it too.
bool validNumber(int number) { return number == 1 || number == 2; }

[[gnu::noinline, gnu::cold]] Fault badNumber(std::string_view doing, int number) {
  return Fault("cannot " + std::string(doing) + " file " + std::to_string(number) +
               ": the files are numbered 1 and 2");
}

[[gnu::noinline, gnu::cold]] Fault notOpen(std::string_view doing, int number) {
  return Fault("cannot " + std::string(doing) + " file " + std::to_string(number) +
               ": no file is open as file " + std::to_string(number));
}

}  // namespace

FileStore::FileStore(Printer& printer) : printer_(printer) {}

FileStore::~FileStore() { closeAll(); }

void FileStore::open(Mode mode, int number, const std::string& name, std::string_view role) {
  if (!validNumber(number)) throw badNumber("open", number);
  // The old file is let go before the new one is opened; if that open throws, the slot stays
  // empty.
  files_[number - 1].reset();
  files_[number - 1] = std::make_unique<OpenFile>(mode, name, role);
  files_[number - 1]->setLockWait(lockWait_);
}

void FileStore::setLockWait(LockWait wait) {
  // From here `wait` is moved from, so the loop must hand out the member.
  lockWait_ = std::move(wait);
  for (auto& f : files_) {
    if (f) f->setLockWait(lockWait_);
  }
}

// The number is checked before it serves as an index, since 0 would reach slot -1. The reference
// holds only until that number is closed or opened again.
OpenFile& FileStore::file(int number, std::string_view doing) {
  // Called for every read of a record: the faults are built out of line.
  if (!validNumber(number)) [[unlikely]] {
    throw badNumber(doing, number);
  }
  if (!files_[number - 1]) [[unlikely]] {
    throw notOpen(doing, number);
  }
  return *files_[number - 1];
}

void FileStore::writeLine(int number, std::string_view text) {
  file(number, "write to").writeLine(text);
}

std::vector<std::string> FileStore::readItems(int number, int count) {
  return file(number, "read").readItems(count);
}

void FileStore::readItemsInto(int number, std::string* items, int count) {
  file(number, "read").readItemsInto(items, count);
}

bool FileStore::atEnd(int number) { return file(number, "read").atEnd(); }

bool FileStore::sameFile(int a, int b) {
  // A wrong number or an empty slot means false, not a fault; only a failing fstat throws.
  if (!validNumber(a) || !validNumber(b) || !files_[a - 1] || !files_[b - 1]) return false;
  struct stat first {};
  struct stat second {};
  if (::fstat(files_[a - 1]->descriptor(), &first) != 0 ||
      ::fstat(files_[b - 1]->descriptor(), &second) != 0) {
    throw systemFault("cannot compare files " + std::to_string(a) + " and " + std::to_string(b),
                      errno);
  }
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void FileStore::close(int number) {
  if (validNumber(number)) files_[number - 1].reset();
}

void FileStore::closeAll() noexcept {
  for (auto& f : files_) f.reset();
}

void FileStore::remove(const std::string& name) {
  // An empty name is reported as ENOENT without calling unlink.
  if (name.empty()) throw systemFault("cannot delete", name, ENOENT);
  if (::unlink(name.c_str()) != 0) throw systemFault("cannot delete", name, errno);
}

}  // namespace quill
