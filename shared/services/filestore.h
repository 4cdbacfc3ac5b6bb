// FileStore: the program's two text files, the field file and the answer file, and the delete.
// No operation returns an error code: every failure throws Fault.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_mode.h"

namespace quill {

class OpenFile;

// The two files a program keeps open; their values are the files' numbers, which the messages
// of the faults name ("no file is open as file 2").
enum class DataFile { Field = 1, Answer = 2 };

class FileStore {
 public:
  FileStore();
  ~FileStore();
  FileStore(const FileStore&) = delete;
  FileStore& operator=(const FileStore&) = delete;

  // Opens `name`, used exactly as given, as `file`; a file already open there is closed first.
  // `role` names the file in fault messages ("field file"). Only regular files open; a FIFO
  // never blocks the open. Throws Fault.
  void open(Mode mode, DataFile file, const std::string& name, std::string_view role = "file");
  // Writes the text then CR LF with one write, and syncs it to the disk. A write that fails part
  // way takes the file back to where the line began before the Fault is thrown.
  void writeLine(DataFile file, std::string_view text);
  // Takes `count` items in turn regardless of lines: an item runs to the next comma or line end
  // (CR LF, a lone LF, or the end of the file after a last line without one), which is consumed
  // with it. A CR not followed by LF is a byte of the item; after a comma that is the file's last
  // byte, a read that took items before it takes an empty item (the end test is true there).
  // Throws Fault when the file ends before `count` items are read.
  std::vector<std::string> readItems(DataFile file, int count);
  // As readItems, into items[0] to items[count - 1], reusing their storage.
  void readItemsInto(DataFile file, std::string* items, int count);
  // True when nothing is left to read.
  bool atEnd(DataFile file);
  // True when both files are open and are one file of the file system, however their names
  // spelled it (another path, a hard or symbolic link). Throws Fault when fstat fails.
  bool sameFile(DataFile a, DataFile b);
  // Closes the file; all that was written is in it. Closing a file that is not open is harmless.
  void close(DataFile file);
  void closeAll() noexcept;
  // Removes the named file. Throws Fault when the name names no file that can be removed
  // (an empty name too).
  void remove(const std::string& name);

  // What the appends do between two tries of an answer file's lock held by another program
  // (see OpenFile::writeLine): by default they sleep; the answer program waits on its terminal,
  // so that a signal still ends it.
  void setLockWait(LockWait wait);

 private:
  std::unique_ptr<OpenFile>& slot(DataFile file) { return files_[static_cast<int>(file) - 1]; }
  OpenFile& openFile(DataFile file, std::string_view doing);

  std::array<std::unique_ptr<OpenFile>, 2> files_;
  LockWait lockWait_;
};

}  // namespace quill
