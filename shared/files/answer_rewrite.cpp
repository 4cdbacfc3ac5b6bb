// AnswerRewrite: the lock (flock, the one QXSTART takes for each append), the check that the
// locked file is still the file of that name, the new file and its rename, the backup.
#include "files/answer_rewrite.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "base/fault.h"
#include "base/open_flags.h"
#include "base/owned_fd.h"
#include "files/answer_rules.h"
#include "files/checked_calls.h"
#include "files/database.h"
#include "files/file_calls.h"
#include "files/folders.h"
#include "files/same_file.h"
#include "files/temporaries.h"

namespace quill {
namespace {

constexpr auto kLockRetry = std::chrono::milliseconds(20);

// A failed link(2) that says the file system makes no second link here (or not to this file):
// the backup is a copy then.
bool noHardLinks(int err) {
  return err == EPERM || err == EXDEV || err == EMLINK || err == EOPNOTSUPP || err == ENOSYS;
}

// The fault of a backup that could not take the name NAME~: where a file of that name stops it
// (another user's, in a folder that keeps others' files), whose it is and the way round it.
Fault backupFailed(const std::string& backupName, int err) {
  std::string message = "cannot write the backup " + quotedName(backupName) + ": " + reasonOf(err);
  if (err == EPERM || err == EACCES) {
    struct stat st {};
    if (::lstat(backupName.c_str(), &st) == 0 && st.st_uid != ::geteuid()) {
      message += " (a file of " + ownerOf(st.st_uid) + " has that name)";
    }
    message += "; without a backup (--no-backup) the rewrite can be made";
  }
  return Fault(message, err);
}

}  // namespace

Fault unchanged(const std::exception& fault) {
  return Fault(std::string(fault.what()) + "; nothing was changed");
}

AnswerRewrite::AnswerRewrite(const std::string& name, bool create, const FieldFileOf& field,
                             std::chrono::milliseconds patience)
    : name_(name) {
  try {
    openLocked(create, patience);
    if (field.fd >= 0) requireTwoFiles(field.fd, oldFile(), field.name, name_);
    refuseUnwritable();
    removeStaleTemporaries(field.fd);
    makeNewFile();
  } catch (const Refusal&) {
    abandon();
    throw;
  } catch (const Fault& e) {
    abandon();
    throw unchanged(e);
  } catch (...) {
    abandon();
    throw;
  }
}

void AnswerRewrite::openLocked(bool create, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    // A missing file is made as QXSTART's first append would make it: through the name as
    // given, the kernel following a link (a dangling one makes its target) where it may.
    struct stat st {};
    if (create && ::stat(name_.c_str(), &st) != 0 && errno == ENOENT) {
      created_ = true;
      try {
        OpenFile made(Mode::Append, name_, "answer file");
        path_ = openFilePath(made.descriptor(), name_);
      } catch (...) {
        path_ = filePathOf(name_);
        removeIfMadeEmpty();
        throw;
      }
    }
    auto file = std::make_unique<OpenFile>(Mode::Input, name_, "answer file");
    const int fd = file->descriptor();
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) throw systemFault("cannot lock answer file", name_, errno);
      if (std::chrono::steady_clock::now() >= deadline) {
        throw AnswerFileBusy(shownName(name_) +
                             ": answer file is in use (another quill or QXSTART " +
                             "holds its lock); nothing was changed");
      }
      std::this_thread::sleep_for(kLockRetry);
    }
    // A rewrite that held the lock before may have renamed a new file over this one.
    if (sameFile(fd, name_)) {
      // The file itself, where the new one is renamed to (beside it, not beside a link).
      path_ = openFilePath(fd, name_);
      oldFile_ = std::move(file);
      return;
    }
  }
}

void AnswerRewrite::refuseUnwritable() const {
  // What QXSTART's append would open; a file it could not append to is not replaced either.
  const OwnedFd probe(
      openForWriting(path_.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | kOpenBaseFlags));
  if (!probe) {
    const int err = errno;
    // Refused for this user: QXSTART's open would be too. (Out of descriptors, say, it might not.)
    const bool forThisUser = err == EACCES || err == EPERM;
    throw Refusal(std::string("cannot rewrite answer file ") + quotedName(name_) + ": " +
                  reasonOf(err) + (forThisUser ? " (QXSTART could not append to it either)" : "") +
                  "; nothing was changed");
  }
}

void AnswerRewrite::removeStaleTemporaries(int fieldFd) const {
  // Under this lock no other rewrite of the file runs: a temporary of its names is a stopped
  // rewrite's. (Import's own, made before the lock, has no name any more by now, or loses it.)
  for (const std::string& path : temporariesBeside(path_)) {
    struct stat st {};
    struct stat field {};
    if (::stat(path.c_str(), &st) != 0) continue;
    if (fieldFd >= 0 && ::fstat(fieldFd, &field) == 0 && sameFile(st, field)) continue;
    ::unlink(path.c_str());
  }
}

void AnswerRewrite::makeNewFile() {
  new_ = TempFile::beside(path_, kNewPurpose);
  struct stat old {};
  if (::fstat(oldFile(), &old) != 0) throw systemFault("cannot read answer file", name_, errno);
  takeModeAndOwner(new_.fd(), old, "cannot give the new file", name_);
}

AnswerRewrite::~AnswerRewrite() { abandon(); }

void AnswerRewrite::abandon() noexcept {
  new_ = TempFile();
  if (oldFile_ && created_ && !renamed_ && fileSize(oldFile()) == 0 && sameFile(oldFile(), path_)) {
    // Made for this rewrite and still empty under the lock: the missing file stays missing.
    ::unlink(path_.c_str());
  }
  oldFile_.reset();  // closing it releases the lock
}

void AnswerRewrite::removeIfMadeEmpty() const noexcept {
  // Without the lock: a QXSTART that opened the empty file meanwhile finds it gone once it has
  // the lock and opens the name again, so nothing typed is lost.
  struct stat st {};
  if (!path_.empty() && ::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_size == 0) {
    ::unlink(path_.c_str());
  }
}

void AnswerRewrite::complete(const std::function<void()>& write, bool backup) {
  try {
    write();
    commit(backup);
  } catch (const Fault& e) {
    if (!renamed_) throw unchanged(e);
    throw Fault(std::string(e.what()) + "; the new answer file is in place, but a crash now " +
                "could bring the old one back");
  }
}

void AnswerRewrite::commit(bool backup) {
  syncFile(new_.fd(), name_);
  if (backup) keepBackup();
  try {
    new_.commitAs(path_);
  } catch (...) {
    renamed_ = new_.path().empty();  // the rename was done and the folder's sync failed
    throw;
  }
  renamed_ = true;
}

void AnswerRewrite::keepBackup() {
  // The old file itself becomes NAME~ (beside the file, where a link names it): a second link to
  // it, renamed into place.
  const std::string backupName = path_ + "~";
  TempFile link = TempFile::beside(backupName, kBackupPurpose);
  const std::string linkPath = link.path();
  link.removeName();
  const bool linked = fileCalls().link(path_.c_str(), linkPath.c_str()) == 0;
  if (!linked && !noHardLinks(errno))
    throw systemFault("cannot write the backup", backupName, errno);
  if (linked) {
    if (fileCalls().rename(linkPath.c_str(), backupName.c_str()) != 0) {
      const int err = errno;
      ::unlink(linkPath.c_str());
      throw backupFailed(backupName, err);
    }
    return;
  }
  // No hard links here: a copy of the old bytes, with the old file's mode, owner and group.
  TempFile copy = TempFile::beside(backupName, kBackupPurpose);
  struct stat old {};
  if (::fstat(oldFile(), &old) != 0) throw systemFault("cannot read answer file", name_, errno);
  takeModeAndOwner(copy.fd(), old, "cannot give the backup", name_);
  copyRange(oldFile(), 0, fileSize(oldFile()), copy.fd(), name_, backupName);
  syncFile(copy.fd(), backupName);
  if (fileCalls().rename(copy.path().c_str(), backupName.c_str()) != 0) {
    throw backupFailed(backupName, errno);
  }
  copy.forget();
  if (const int err = syncFolderOf(backupName)) {
    throw systemFault("cannot sync the folder of", backupName, err);
  }
}

}  // namespace quill
