// ItemStream: the screens' reader of a data file, behind FileStore's read items and end test.
// It takes items in turn regardless of lines, each running to the next comma or line end (CR LF,
// a lone LF, or the end of the file), which is taken with it; the end test is true when no byte
// is left.
//
// On a malformed file it reads on, as the screens always have: a line of more or fewer items than
// a read takes puts the later reads out of step, a lone CR is a byte of its item, and a last line
// without a line end ends at the end of the file (one that ends in a comma, `...,S,`, with an
// empty last item for the read that took the items before it, as quill reads such a line; the
// end test is true after that comma all the same, and a read begun there faults). Only an item
// longer than kMaxItemBytes and a read past the end are faults. (quill's line reader,
// record_lines.h, reads the same bytes line by line and tells what is wrong with a line instead.)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "files/item_scanner.h"

namespace quill {

// The bytes of one read; an item longer than this is gathered across reads.
inline constexpr std::size_t kItemStreamChunk = 64 * 1024;

class ItemStream {
 public:
  // Reads the open descriptor `fd` (not closed here), `chunk` bytes a read (a fuzz target asks
  // for fewer, to reach the buffer's edge in a small file); `role` and `name` name the file in
  // faults.
  ItemStream(int fd, std::string_view role, const std::string& name,
             std::size_t chunk = kItemStreamChunk);

  // Reads `count` items into items[0] to items[count - 1], reusing their storage. Throws Fault
  // when the file ends first; the items read before stay filled.
  void readInto(std::string* items, int count);
  // True when no byte is left to read.
  bool atEnd() { return pos_ == scanner_.held() && !fill(); }

 private:
  // Takes the items that lie whole in the bytes held into items[0], items[1]... up to `count`,
  // and returns how many.
  int takeWhole(std::string* items, int count);
  // Reads the next item, which runs past the bytes held, into `item`; false when no byte was
  // left at its start, but for the empty item after a comma that was the file's last byte, which
  // a read under way (`midRead`: items of it taken before) takes.
  bool readAcross(std::string& item, bool midRead);
  // Makes at least one unread byte available; false at the end of the file.
  bool fill();
  [[noreturn]] void itemTooLong(long long start) const;

  std::string role_;
  std::string name_;
  ItemScanner scanner_;
  std::size_t pos_ = 0;      // the next unread byte of the scanner's
  bool afterComma_ = false;  // the last item taken ended at a comma
};

}  // namespace quill
