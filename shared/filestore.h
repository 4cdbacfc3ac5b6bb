// FileStore: the program's two numbered text files, the delete, and the printer line.
// No operation returns an error code: every failure throws Fault.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "file_mode.h"
#include "open_file.h"
#include "printer.h"

namespace quill {

class FileStore {
 public:
  explicit FileStore(Printer& printer);
  ~FileStore();
  FileStore(const FileStore&) = delete;
  FileStore& operator=(const FileStore&) = delete;

  // Opens `name`, used exactly as given, as file `number` (1 or 2); a file already open under
  // that number is closed first. `role` names the file in fault messages ("field file").
  // Only regular files open; a FIFO never blocks the open. Throws Fault.
  void open(Mode mode, int number, const std::string& name, std::string_view role = "file");
  // Writes the text then CR LF with one write, and syncs it to the disk. A write that fails part
  // way takes the file back to where the line began before the Fault is thrown.
  void writeLine(int number, std::string_view text);
  // Takes `count` items in turn regardless of lines: an item runs to the next comma or line end
  // (CR LF, a lone LF, or the end of the file after a last line without one), which is consumed
  // with it. A CR not followed by LF is a byte of the item; nothing follows a comma that is the
  // file's last byte. Throws Fault when the file ends before `count` items are read.
  std::vector<std::string> readItems(int number, int count);
  // As readItems, into items[0] to items[count - 1], reusing their storage.
  void readItemsInto(int number, std::string* items, int count);
  // True when nothing is left to read.
  bool atEnd(int number);
  // True when files `a` and `b` are both open and are one file of the file system, however their
  // names spelled it (another path, a hard or symbolic link). Throws Fault when fstat fails.
  bool sameFile(int a, int b);
  // Closes the file; all that was written is in it. Closing a number with no file is harmless.
  void close(int number);
  void closeAll() noexcept;
  // Removes the named file. Throws Fault when the name names no file that can be removed
  // (an empty name too).
  void remove(const std::string& name);
  // Sends one printer line (code page 437 bytes; number items already formatted).
  void printerLine(std::string_view text) { printer_.line(text); }
  // Marks the printer lines sent so far as whole records (see Printer::recordDone).
  void printerRecordDone() { printer_.recordDone(); }
  // Ends the print job of a look-up, if one is open.
  void endPrintJob() { printer_.endJob(); }

  Printer& printer() { return printer_; }

  // What the appends do between two tries of an answer file's lock held by another program
  // (see OpenFile::writeLine): by default they sleep; the answer program waits on its terminal,
  // so that a signal still ends it.
  void setLockWait(LockWait wait);

 private:
  OpenFile& file(int number, std::string_view doing);

  Printer& printer_;
  std::array<std::unique_ptr<OpenFile>, 2> files_;
  LockWait lockWait_;
};

}  // namespace quill
