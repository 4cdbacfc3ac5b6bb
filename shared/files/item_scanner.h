// ItemScanner: the one scanner of the data-file format (items split by commas, lines ended by
// CR LF, a lone LF or the end of the file), under both of its readers: the screens' item stream
// (item_stream.h) and quill's line reader (record_lines.h). It holds one buffer of the file,
// keeps what a reader asks it to keep across a read, and hands out the item ends (commas and LFs)
// in order, found 64 bytes at a time with the block scan's variant (block_scan.h) chosen when it
// is made. It can also go over plain record lines without handing out their ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "files/block_scan.h"
#include "model/record.h"

namespace quill {

// The lines that ItemScanner::skipPlainLines may go over: records of ten items, those ending in
// CR LF alone when `crlfOnly`, and, when `field` is 0 to 9, only those whose item `field` is not
// `value`; with `blind`, only those that nowhere hold `value` (which has two or more bytes), each
// byte taken with bit 0x20 set on both sides.
struct LinePass {
  bool crlfOnly = false;
  int field = -1;
  std::string_view value;
  bool blind = false;
};

class ItemScanner {
 public:
  // What nextEnd gives when the bytes held have no item end left.
  static constexpr std::size_t kNoEnd = std::numeric_limits<std::size_t>::max();

  // Reads the open descriptor `fd` (not closed here) from its current offset, at most `chunk`
  // bytes a read while the buffer holds no more than a chunk. A failed read throws the Fault
  // systemFault(failure, name, errno).
  ItemScanner(int fd, std::string failure, std::string name, std::size_t chunk);
  // Reads the file's bytes [from, to) alone with pread, leaving the descriptor's offset as it is
  // (so that several scanners can read one descriptor on several threads); data()[0] is then the
  // file's byte `from`. The file ending before `to` ends what is read there.
  ItemScanner(int fd, std::string failure, std::string name, std::size_t chunk, long long from,
              long long to);
  ~ItemScanner();
  ItemScanner(const ItemScanner&) = delete;
  ItemScanner& operator=(const ItemScanner&) = delete;

  // The bytes held, data()[0] being the file's byte base().
  const char* data() const { return buffer_.data(); }
  std::size_t held() const { return end_; }
  long long base() const { return base_; }
  long long bytesRead() const { return base_ + static_cast<long long>(end_); }
  // The file's byte before data()[at], also where it has been dropped (0 before the first).
  char byteBefore(std::size_t at) const { return at > 0 ? buffer_[at - 1] : before_; }
  // The most bytes the buffer holds now.
  std::size_t capacity() const { return buffer_.size() - kScanBlock; }

  // The next comma or LF of the bytes held, as an index of data(), or kNoEnd when none is left
  // (until read brings more). Each end is handed out once, in file order.
  std::size_t nextEnd() {
    std::size_t end = kNoEnd;
    takeEnds([&end](std::size_t at) {
      end = at;
      return false;
    });
    return end;
  }
  // Hands the next ends to `take` one by one, as nextEnd would, while it returns true; false when
  // the bytes held had no end left. (For a reader that takes many in a row: the place in the
  // scan stays in registers meanwhile.)
  template <class Take>
  [[gnu::always_inline]] bool takeEnds(Take take) {
    Ends ends = ends_;
    for (;;) {
      if (!toNextEnd(ends)) return false;
      const std::size_t end = ends.at + static_cast<std::size_t>(__builtin_ctzll(ends.bits));
      ends.bits &= ends.bits - 1;
      if (!take(end)) {
        ends_ = ends;
        return true;
      }
    }
  }
  // Hands the next `kCount` ends to `take`, as takeEnds would, and returns how many there were
  // (fewer when the bytes held run out of ends). The count is fixed, so that the loop unrolls
  // and a reader that takes a record at a time has no loop exit to mispredict.
  template <int kCount, class Take>
  [[gnu::always_inline]] int takeEndsOf(Take take) {
    Ends ends = ends_;
#pragma GCC unroll 16
    for (int k = 0; k < kCount; ++k) {
      if (!toNextEnd(ends)) return k;
      take(ends.at + static_cast<std::size_t>(__builtin_ctzll(ends.bits)));
      ends.bits &= ends.bits - 1;
    }
    ends_ = ends;
    return kCount;
  }
  // Makes the ends handed out next those at or after data()[from].
  void restartAt(std::size_t from);

  // Drops the bytes before data()[keep] (all of them with keep == held()) and reads more after
  // the rest, growing the buffer when what is kept leaves too little room; the ends of the new
  // bytes are handed out next. False at the end of the file: nothing was read.
  bool read(std::size_t keep);

  // Goes over the lines from data()[from] that `rule` lets pass, each with its LF among the bytes
  // held, and returns where the first line it keeps (or that runs past the bytes held) begins and
  // how many it went over. The ends handed out next are that line's. Items are not measured: no
  // item of a line held whole is longer than capacity().
  struct Skipped {
    std::size_t at;
    long long lines;
  };
  Skipped skipPlainLines(std::size_t from, const LinePass& rule) {
    return skipPlainLines(from, held(), rule);
  }
  // As above, going over only the lines whose LF lies before data()[to] (to <= held()).
  Skipped skipPlainLines(std::size_t from, std::size_t to, const LinePass& rule);

 private:
  // Scans the next group of bytes for its ends; false when the bytes held have none left.
  bool scanGroup();

  int fd_;
  std::string failure_;
  std::string name_;
  std::size_t chunk_;
  ScanKind kind_;
  ItemEndScan itemEnds_;
  std::vector<char> buffer_;  // the bytes held, then kScanBlock bytes that scans may load
  std::size_t end_ = 0;       // of the bytes held
  long long base_ = 0;
  long long readTo_ = -1;  // with pread, the offset where reading stops; -1 for read()
  char before_ = 0;
  // Where the handing out of ends stands: `bits` are the ends not yet handed out of the block at
  // data()[at], [next, last) the masks of the blocks after it in the group scanned. The next
  // group begins at scanFrom_, groupSpan_ bytes long (it grows after a restart, so that a reader
  // that soon skips again has not scanned far ahead).
  static constexpr std::size_t kGroupBytes = 64 * kScanBlock;
  struct Ends {
    std::size_t at = 0;
    uint64_t bits = 0;
    const uint64_t* next = nullptr;
    const uint64_t* last = nullptr;
  };
  Ends ends_;
  uint64_t masks_[kGroupBytes / kScanBlock];
  std::size_t scanFrom_ = 0;
  std::size_t groupSpan_ = kGroupBytes;

  // Brings `ends` to the block of its next end, scanning the next group where the one scanned has
  // none left (ends_ is brought up to date for that); false when the bytes held have no end left.
  [[gnu::always_inline]] bool toNextEnd(Ends& ends) {
    while (ends.bits == 0) [[unlikely]] {
        if (ends.next == ends.last) {
          ends_ = ends;
          if (!scanGroup()) return false;
          ends = ends_;
          continue;
        }
        ends.bits = *ends.next++;
        ends.at += kScanBlock;
      }
    return true;
  }
};

}  // namespace quill
