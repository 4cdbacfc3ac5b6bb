// FailingFileCalls: a double of the file calls that counts every call of each kind and fails the
// Nth of one kind with a chosen errno (as a fault-injection environment of a storage engine does),
// so that a test reaches each failure path of a write: a full disk, an EIO from a sync, a rename
// refused.
#pragma once

#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "files/file_calls.h"

namespace quill::test {

inline const char* nameOf(FileCall kind) {
  static const char* const kNames[] = {"open",   "write",       "sync", "truncate",
                                       "rename", "sync-folder", "link", "chmod"};
  return kNames[static_cast<int>(kind)];
}

inline constexpr std::array<FileCall, kFileCallKinds> kAllFileCalls = {
    FileCall::Open,   FileCall::Write,      FileCall::Sync, FileCall::Truncate,
    FileCall::Rename, FileCall::SyncFolder, FileCall::Link, FileCall::Chmod};

class FailingFileCalls : public FileCalls {
 public:
  // Fails call number `n` (1 for the first) of `kind` with `err`; n = 0 fails none. With
  // `partly`, a failing write first writes half of its bytes, and the next write fails.
  // Each call adds a rule; a call fails when any rule names it.
  void failAt(FileCall kind, int n, int err, bool partly = false) {
    rules_.push_back(Rule{kind, n, err, partly});
  }
  // Fails every call of `kind` from now on, with `err`.
  void failAll(FileCall kind, int err) { failAt(kind, -1, err); }
  int count(FileCall kind) const { return counts_[static_cast<std::size_t>(kind)]; }
  const std::array<int, kFileCallKinds>& counts() const { return counts_; }
  // True once the chosen call has failed.
  bool failed() const { return failed_; }

  int open(const char* name, int flags, mode_t perms) override {
    return fails(FileCall::Open) != nullptr ? -1 : FileCalls::open(name, flags, perms);
  }
  int makeTemporary(char* templ, int flags) override {
    return fails(FileCall::Open) != nullptr ? -1 : FileCalls::makeTemporary(templ, flags);
  }
  ssize_t write(int fd, const void* data, std::size_t size) override {
    if (pendingWriteFailure_ != 0) {
      ++counts_[static_cast<std::size_t>(FileCall::Write)];
      errno = std::exchange(pendingWriteFailure_, 0);
      return -1;
    }
    const Rule* rule = fails(FileCall::Write);
    if (rule == nullptr) return FileCalls::write(fd, data, size);
    if (!rule->partly || size < 2) return -1;
    pendingWriteFailure_ = rule->err;
    return FileCalls::write(fd, data, size / 2);
  }
  ssize_t copyFileRange(int in, loff_t* inOffset, int out, std::size_t size) override {
    return fails(FileCall::Write) != nullptr ? -1
                                             : FileCalls::copyFileRange(in, inOffset, out, size);
  }
  int syncData(int fd) override {
    return fails(FileCall::Sync) != nullptr ? -1 : FileCalls::syncData(fd);
  }
  int sync(int fd) override { return fails(FileCall::Sync) != nullptr ? -1 : FileCalls::sync(fd); }
  int truncate(int fd, off_t size) override {
    return fails(FileCall::Truncate) != nullptr ? -1 : FileCalls::truncate(fd, size);
  }
  int rename(const char* from, const char* to) override {
    return fails(FileCall::Rename) != nullptr ? -1 : FileCalls::rename(from, to);
  }
  int link(const char* from, const char* to) override {
    return fails(FileCall::Link) != nullptr ? -1 : FileCalls::link(from, to);
  }
  int syncFolder(int fd) override {
    return fails(FileCall::SyncFolder) != nullptr ? -1 : FileCalls::syncFolder(fd);
  }
  int changeMode(int fd, mode_t mode) override {
    return fails(FileCall::Chmod) != nullptr ? -1 : FileCalls::changeMode(fd, mode);
  }
  int changeOwner(int fd, uid_t owner, gid_t group) override {
    return fails(FileCall::Chmod) != nullptr ? -1 : FileCalls::changeOwner(fd, owner, group);
  }

 private:
  struct Rule {
    FileCall kind;
    int n;  // -1 for every call
    int err;
    bool partly;
  };

  // Counts the call; the rule that fails it (errno set), or nullptr.
  const Rule* fails(FileCall kind) {
    const int n = ++counts_[static_cast<std::size_t>(kind)];
    for (const Rule& rule : rules_) {
      if (rule.kind != kind || (rule.n != -1 && rule.n != n)) continue;
      failed_ = true;
      errno = rule.err;
      return &rule;
    }
    return nullptr;
  }

  std::array<int, kFileCallKinds> counts_{};
  std::vector<Rule> rules_;
  int pendingWriteFailure_ = 0;  // the errno of the write after a partial one
  bool failed_ = false;
};

// One case of a table that fails, alone, each call a clean run makes: a write with ENOSPC (a full
// disk), also after half of it went in; any other call with EIO.
struct FailedCall {
  FileCall kind;
  int n;
  bool partly;
  int err() const { return kind == FileCall::Write ? ENOSPC : EIO; }
  std::string what() const {
    return std::string(nameOf(kind)) + " call " + std::to_string(n) +
           (partly ? ", after a part written" : "");
  }
  void applyTo(FailingFileCalls& calls) const { calls.failAt(kind, n, err(), partly); }
};

// Every such case of a clean run that made `counts` calls of each kind.
inline std::vector<FailedCall> failedCallsOf(const std::array<int, kFileCallKinds>& counts) {
  std::vector<FailedCall> out;
  for (const FileCall kind : kAllFileCalls) {
    for (int n = 1; n <= counts[static_cast<std::size_t>(kind)]; ++n) {
      out.push_back({kind, n, false});
      if (kind == FileCall::Write) out.push_back({kind, n, true});
    }
  }
  return out;
}

}  // namespace quill::test
