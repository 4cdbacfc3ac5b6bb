// Fuzz target for the two readers of the data-file format, side by side on one file: the screens'
// item stream and quill's line reader (with and without its skip over plain lines), both on the
// scan variant the input picks, each checked against one plain model of the format that also
// says where the two readers differ.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/fault.h"
#include "files/block_scan.h"
#include "files/item_stream.h"
#include "files/record_lines.h"
#include "fuzz_support.h"
#include "model/item_limit.h"

namespace {

// The bytes of one read of each reader here; a filler puts the fuzzed bytes across one of these
// edges. A 32nd of the programs' own (64 KiB and 256 KiB), so that a filler is a few hundred
// records rather than twelve thousand, and an item longer than one read is within reach.
constexpr std::size_t kItemStreamChunk = 2 * 1024;
constexpr std::size_t kLineReaderChunk = 8 * 1024;

[[noreturn]] void fail(const char* what) { quill::fuzz::fail("data format fuzz", what); }

const quill::fuzz::ScratchFile& scratch() {
  static const quill::fuzz::ScratchFile file("data format fuzz");
  return file;
}

// One line of the file as the format has it.
struct ModelLine {
  long long offset = 0;
  long long nextOffset = 0;
  quill::LineEnd end = quill::LineEnd::None;
  std::string_view bytes;  // without the line end
  std::vector<std::string_view> items;
  // Where the first item longer than the bound begins, or -1. An item's length for the bound runs
  // to its comma or LF, so the last item's counts the CR of a CR LF.
  long long longItemOffset = -1;
};

// The format, plainly: a line runs to a LF (its end CR LF when the byte before the LF is a CR of
// the line) or to the end of the file (no end; an empty rest of the file is no line). Its items
// are split by commas.
QUILL_NO_COVERAGE std::vector<ModelLine> modelLines(std::string_view file, std::size_t maxItem) {
  std::vector<ModelLine> lines;
  std::size_t at = 0;
  while (at < file.size()) {
    ModelLine line;
    line.offset = static_cast<long long>(at);
    std::size_t lf = file.find('\n', at);
    std::size_t stop = lf;  // where the bytes of the bound stop
    if (lf == std::string_view::npos) {
      stop = file.size();
      line.end = quill::LineEnd::None;
      line.bytes = file.substr(at);
      line.nextOffset = static_cast<long long>(file.size());
    } else {
      const bool crlf = lf > at && file[lf - 1] == '\r';
      line.end = crlf ? quill::LineEnd::CrLf : quill::LineEnd::Lf;
      line.bytes = file.substr(at, lf - at - (crlf ? 1 : 0));
      line.nextOffset = static_cast<long long>(lf + 1);
    }
    std::size_t itemStart = at;
    for (std::size_t k = at;; ++k) {
      if (k == stop || file[k] == ',') {
        if (k - itemStart > maxItem && line.longItemOffset < 0) {
          line.longItemOffset = static_cast<long long>(itemStart);
        }
        itemStart = k + 1;
      }
      if (k == stop) break;
    }
    std::string_view rest = line.bytes;
    for (;;) {
      const std::size_t comma = rest.find(',');
      line.items.push_back(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    lines.push_back(line);
    at = static_cast<std::size_t>(line.nextOffset);
  }
  return lines;
}

// The items as the item stream takes them, regardless of lines: every line's items in turn.
QUILL_NO_COVERAGE std::vector<std::string_view> streamItems(const std::vector<ModelLine>& lines) {
  std::vector<std::string_view> items;
  for (const ModelLine& line : lines)
    items.insert(items.end(), line.items.begin(), line.items.end());
  return items;
}

// True for a file that ends in a comma: the stream's end test is true with the empty item after
// that comma still to come, which only a read that took items before it takes.
QUILL_NO_COVERAGE bool endsInAComma(const std::vector<ModelLine>& lines) {
  return !lines.empty() && lines.back().end == quill::LineEnd::None &&
         lines.back().items.size() > 1 && lines.back().items.back().empty();
}

// Whether the skip over plain lines may go over `line`: a record of ten items within the bound,
// ended as the rule asks, whose item `field` is not the value.
bool passes(const ModelLine& line, const quill::LinePass& rule) {
  if (line.items.size() != quill::kFieldCount || line.longItemOffset >= 0) return false;
  if (rule.crlfOnly && line.end != quill::LineEnd::CrLf) return false;
  return rule.field < 0 || line.items[static_cast<std::size_t>(rule.field)] != rule.value;
}

// The item stream, `count` items a read, against the model.
void checkItemStream(const std::vector<std::string_view>& expected, bool pendingLast, int count) {
  scratch().rewind();
  quill::ItemStream stream(scratch().fd(), "answer file", "fuzz", kItemStreamChunk);
  std::vector<std::string> items(static_cast<std::size_t>(count));
  std::size_t next = 0;
  for (;;) {
    const std::size_t end = expected.size() - (pendingLast ? 1 : 0);
    if (stream.atEnd() != (next >= end)) fail("the item stream's end test is wrong");
    if (next >= end) return;
    const bool enough = expected.size() - next >= static_cast<std::size_t>(count);
    try {
      stream.readInto(items.data(), count);
    } catch (const quill::Fault&) {
      if (enough) fail("an item stream read with enough items left threw a Fault");
      return;
    }
    if (!enough) fail("an item stream read past the end gave items");
    for (const std::string& item : items) {
      if (item != expected[next]) fail("an item of the item stream differs from the model");
      ++next;
    }
  }
}

// quill's line reader against the model, its skip over plain lines called before each line when
// `skip`: every line it gives is the model's, and the lines it does not give are ones the rule
// lets pass.
void checkLineReader(const std::vector<ModelLine>& expected, int want, std::size_t maxItem,
                     bool skip, const quill::LinePass& rule) {
  scratch().rewind();
  quill::RecordLines lines(scratch().fd(), "fuzz", want, maxItem, kLineReaderChunk);
  quill::RecordLine line;
  std::size_t next = 0;  // the model's line the reader gives next, unless it goes over it
  for (;;) {
    if (skip) lines.pass(rule);
    if (!lines.next(line)) break;
    if (line.number < 1 || static_cast<std::size_t>(line.number) > expected.size()) {
      fail("the line reader gave a line past the model's last");
    }
    const auto number = static_cast<std::size_t>(line.number);
    for (; next + 1 < number; ++next) {
      if (!skip || !passes(expected[next], rule)) fail("the line reader left out a line it keeps");
    }
    if (next + 1 != number) fail("the line reader gave a line again");
    const ModelLine& model = expected[next++];
    if (line.offset != model.offset || line.nextOffset != model.nextOffset) {
      fail("a line's offsets differ from the model");
    }
    if (line.end != model.end) fail("a line's end differs from the model");
    if (line.itemCount != static_cast<long long>(model.items.size())) {
      fail("a line's item count differs from the model");
    }
    if (line.longItemOffset != model.longItemOffset) fail("a line's long item differs");
    const bool held =
        want > 0 && model.items.size() <= quill::kFieldCount && model.longItemOffset < 0;
    if (line.held != held) fail("a line is held where the model has it not, or not held");
    if (!held) continue;
    if (line.bytes != model.bytes) fail("a held line's bytes differ from the model");
    const std::size_t given = std::min(static_cast<std::size_t>(want), model.items.size());
    for (std::size_t i = 0; i < given; ++i) {
      if (line.items[i] != model.items[i]) fail("a held line's item differs from the model");
    }
    quill::splitItems(line);
    for (std::size_t i = 0; i < quill::kFieldCount; ++i) {
      const std::string_view item = i < model.items.size() ? model.items[i] : std::string_view();
      if (line.items[i] != item) fail("a split item differs from the model");
    }
  }
  for (; next < expected.size(); ++next) {
    if (!skip || !passes(expected[next], rule))
      fail("the line reader ended before a line it keeps");
  }
}

// Sound records up to `length` bytes, the last one cut short: the fuzzed bytes go on from there.
std::string filler(std::size_t length) {
  std::string text;
  while (text.size() + 21 <= length) text += "a,b,c,d,e,f,g,h,i,j\r\n";
  text.append(length - text.size(), 'y');
  return text;
}

}  // namespace

// Input: three control bytes, the value of the skip's rule, then the file.
// Byte 0: bits 0-1 the scan variant (portable, SSE2, AVX2, the fastest; one the processor lacks is
// the fastest); bits 2-3 a filler of sound records that ends (bits 5-7) a few bytes before the
// item stream's buffer edge (1) or the line reader's (2); bit 4 the skip over plain lines.
// Byte 1: bits 0-3 the items of an item stream read (1 + n % 10), bits 4-7 the items the line
// reader splits out (n % 11).
// Byte 2: bits 0-3 the rule's field (none from 10 on), bit 4 CR LF lines only, bits 5-6 the
// value's length, bit 7 a bound of 3 bytes on an item in place of the most an item can be.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t scan = data[0] & 0x03;
  const int fillerAt = (data[0] >> 2) & 0x03;
  const bool skip = (data[0] & 0x10) != 0;
  const std::size_t shortOf = 1 + (data[0] >> 5);
  const int count = 1 + (data[1] & 0x0F) % 10;
  const int want = (data[1] >> 4) % 11;
  quill::LinePass rule;
  rule.field = (data[2] & 0x0F) < quill::kFieldCount ? (data[2] & 0x0F) : -1;
  rule.crlfOnly = (data[2] & 0x10) != 0;
  const std::size_t valueLength = std::min<std::size_t>((data[2] >> 5) & 0x03, size - 3);
  const std::size_t maxItem = (data[2] & 0x80) != 0 ? 3 : quill::kMaxItemBytes;
  const std::string value(reinterpret_cast<const char*>(data + 3), valueLength);
  rule.value = value;

  std::string file;
  if (fillerAt == 1) file = filler(kItemStreamChunk - shortOf);
  if (fillerAt == 2) file = filler(kLineReaderChunk - shortOf);
  file.append(reinterpret_cast<const char*>(data + 3 + valueLength), size - 3 - valueLength);
  scratch().write(file);
  const std::vector<ModelLine> lines = modelLines(file, maxItem);

  if (scan < 3) quill::forceScan(static_cast<quill::ScanKind>(scan));
  checkItemStream(streamItems(lines), endsInAComma(lines), count);
  checkLineReader(lines, want, maxItem, skip, rule);
  quill::clearForcedScan();
  return 0;
}
