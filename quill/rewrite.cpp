// AnswerRewrite: the lock (flock, the one QXSTART takes for each append), the check that the
// locked file is still the file of that name, the temporary and the rename.
#include "rewrite.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

#include "failure.h"
#include "fault.h"
#include "open_file.h"
#include "open_flags.h"
#include "records.h"
#include "safe_write.h"

namespace quill::cli {
namespace {

constexpr auto kLockRetry = std::chrono::milliseconds(20);

}  // namespace

AnswerRewrite::AnswerRewrite(const std::string& name, bool create,
                             std::chrono::milliseconds patience)
    : name_(name), path_(resolvedPath(name)) {
  openLocked(create, patience);
  try {
    TempFile temp = createTempBeside(path_, "new");
    temporary_ = temp.path;
    new_ = temp.fd;
    struct stat st {};
    if (::fstat(old_, &st) == 0) {
      ::fchmod(new_, st.st_mode & 07777);
      [[maybe_unused]] const int ignored = ::fchown(new_, st.st_uid, st.st_gid);
    }
  } catch (...) {
    oldFile_.reset();
    throw;
  }
}

void AnswerRewrite::openLocked(bool create, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    // A missing file is made as QXSTART's first append would make it.
    if (create && ::access(path_.c_str(), F_OK) != 0) {
      OpenFile made(Mode::Append, path_, "answer file");
    }
    auto file = std::make_unique<OpenFile>(Mode::Input, path_, "answer file");
    const int fd = file->descriptor();
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw systemFault("cannot open answer file", name_, errno);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) throw systemFault("cannot lock answer file", name_, errno);
      if (std::chrono::steady_clock::now() >= deadline) {
        throw Failure(shownName(name_) + ": answer file is in use (another quill or QXSTART " +
                      "holds its lock); nothing was changed");
      }
      std::this_thread::sleep_for(kLockRetry);
    }
    // A rewrite that held the lock before may have renamed a new file over this one.
    struct stat now {};
    if (::stat(path_.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
      oldFile_ = std::move(file);
      old_ = fd;
      return;
    }
  }
}

AnswerRewrite::~AnswerRewrite() {
  if (new_ >= 0) ::close(new_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  oldFile_.reset();  // closing it releases the lock
}

void AnswerRewrite::commit(bool backup) {
  syncFile(new_, name_);
  if (backup) {
    // The old file itself becomes NAME~: a second link to it, renamed into place.
    const std::string backupName = path_ + "~";
    TempFile link = createTempBeside(backupName, "backup");
    ::close(link.fd);
    ::unlink(link.path.c_str());
    if (::link(path_.c_str(), link.path.c_str()) != 0) {
      // No hard links here: copy the old bytes instead.
      const int fd = ::open(link.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | kOpenBaseFlags, 0600);
      if (fd < 0) throw systemFault("cannot write the backup", backupName, errno);
      try {
        copyRange(old_, 0, fileSize(old_), fd, name_, backupName);
        syncFile(fd, backupName);
      } catch (...) {
        ::close(fd);
        ::unlink(link.path.c_str());
        throw;
      }
      ::close(fd);
    }
    if (::rename(link.path.c_str(), backupName.c_str()) != 0) {
      const int err = errno;
      ::unlink(link.path.c_str());
      throw systemFault("cannot write the backup", backupName, err);
    }
  }
  renameInto(temporary_, path_);
  temporary_.clear();
}

}  // namespace quill::cli
