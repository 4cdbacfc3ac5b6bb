// The readers' scan and quill's line reader, on every scan variant the processor has (each
// forced in turn): item ends and block masks found in every position of a block against a
// byte-by-byte model, a table of lines with their items, ends and offsets, and the bound on an
// item's length, and the going over of lines that need no reading.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fault.h"
#include "files/block_scan.h"
#include "files/open_file.h"
#include "files/record_lines.h"
#include "model/item_limit.h"
#include "temp_dir.h"

namespace quill {
namespace {

using test::TempDir;
using test::writeFile;

constexpr ScanKind kScans[] = {ScanKind::Portable, ScanKind::Sse2, ScanKind::Avx2};

// Forces a scan variant for the readers made while it lives.
class ForcedScan {
 public:
  explicit ForcedScan(ScanKind kind) { forceScan(kind); }
  ~ForcedScan() { clearForcedScan(); }
  ForcedScan(const ForcedScan&) = delete;
  ForcedScan& operator=(const ForcedScan&) = delete;
};

// Runs `check` once with each scan variant the processor has, forced, named in its failures.
template <class Check>
void onEveryScan(Check check) {
  for (const ScanKind kind : kScans) {
    if (!hasScan(kind)) continue;
    SCOPED_TRACE(scanName(kind));
    ForcedScan forced(kind);
    check(kind);
  }
}

// The bits of the bytes of a block that are one of `of`, one by one.
uint64_t modelBits(const char* p, std::string_view of = ",\n") {
  uint64_t bits = 0;
  for (std::size_t k = 0; k < kScanBlock; ++k) {
    if (of.find(p[k]) != std::string_view::npos) bits |= uint64_t{1} << k;
  }
  return bits;
}

// The bits of the bytes of a block that are `a` followed by `b`, one by one.
uint64_t modelPairs(const char* p, char a, char b) {
  uint64_t bits = 0;
  for (std::size_t k = 0; k < kScanBlock; ++k) {
    if (p[k] == a && p[k + 1] == b) bits |= uint64_t{1} << k;
  }
  return bits;
}

// The same, each byte taken with bit 0x20 set, as firsts 3 asks.
uint64_t modelBlindPairs(const char* p, char a, char b) {
  uint64_t bits = 0;
  for (std::size_t k = 0; k < kScanBlock; ++k) {
    if ((p[k] | 0x20) == (a | 0x20) && (p[k + 1] | 0x20) == (b | 0x20)) bits |= uint64_t{1} << k;
  }
  return bits;
}

// The item ends of the block at p as the scan of `kind` finds them, of its first `length` bytes.
uint64_t itemEndBits(ScanKind kind, const char* p, std::size_t length = kScanBlock) {
  uint64_t bits = 0;
  itemEndScan(kind)(p, p + length, &bits);
  return bits;
}

// Every scan of a block against the model, for every variant the processor has: the item ends,
// and the block masks with CRs and a byte or a pair. The block is followed by one byte more.
// The model of each mask is made once per block, for all the variants and options.
::testing::AssertionResult agreesWithModel(const char* p) {
  constexpr std::pair<char, char> kFirsts[] = {{'\x80', '\0'}, {'\r', '\n'}, {'a', 'a'}};
  const uint64_t ends = modelBits(p);
  const uint64_t commas = modelBits(p, ",");
  const uint64_t lfs = modelBits(p, "\n");
  const uint64_t crMask = modelBits(p, "\r");
  uint64_t firstBytes[std::size(kFirsts)];
  uint64_t firstPairs[std::size(kFirsts)];
  uint64_t blindPairs[std::size(kFirsts)];
  for (std::size_t i = 0; i < std::size(kFirsts); ++i) {
    firstBytes[i] = modelBits(p, std::string_view(&kFirsts[i].first, 1));
    firstPairs[i] = modelPairs(p, kFirsts[i].first, kFirsts[i].second);
    blindPairs[i] = modelBlindPairs(p, kFirsts[i].first, kFirsts[i].second);
  }
  for (const ScanKind kind : kScans) {
    if (!hasScan(kind)) continue;
    if (itemEndBits(kind, p) != ends) {
      return ::testing::AssertionFailure()
             << "the item ends of " << scanName(kind) << " and the model differ";
    }
    for (std::size_t i = 0; i < std::size(kFirsts); ++i) {
      const auto [a, b] = kFirsts[i];
      for (int firsts = 0; firsts <= 3; ++firsts) {
        for (const bool crs : {false, true}) {
          BlockMasks m;
          // firsts 3 takes its two bytes with bit 0x20 set.
          const char wa = firsts == 3 ? static_cast<char>(a | 0x20) : a;
          const char wb = firsts == 3 ? static_cast<char>(b | 0x20) : b;
          blockScan(kind, {.crs = crs, .firsts = firsts, .a = wa, .b = wb})(
              p, 1, {.crs = crs, .firsts = firsts, .a = wa, .b = wb}, &m);
          const uint64_t wanted = firsts == 0   ? 0
                                  : firsts == 1 ? firstBytes[i]
                                  : firsts == 2 ? firstPairs[i]
                                                : blindPairs[i];
          if (m.commas != commas || m.lfs != lfs || m.crs != (crs ? crMask : 0) ||
              m.firsts != wanted) {
            return ::testing::AssertionFailure()
                   << "the block masks of " << scanName(kind) << " and the model differ";
          }
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(ItemEnds, EveryByteValueAtEveryPositionAgreesWithTheModel) {
  std::vector<char> block(kScanBlock + 1 + kScanBlock);
  // Each byte value alone at each position, among bytes next to the separators' values.
  for (int value = 0; value < 256; ++value) {
    for (std::size_t at = 0; at < kScanBlock; ++at) {
      for (std::size_t k = 0; k <= kScanBlock; ++k)
        block[k] = static_cast<char>(k % 2 ? 0x2D : 0x0B);
      block[at] = static_cast<char>(value);
      ASSERT_TRUE(agreesWithModel(block.data())) << value << " at " << at;
    }
  }
  // Random blocks dense with separators, zero bytes and bytes with the high bit set.
  std::mt19937 random(437);
  const char kinds[] = {',', '\n', '\0', '\r', '\x80', '\xAC', '\x8A', 'a'};
  for (int round = 0; round < 20000; ++round) {
    for (auto& c : block) c = kinds[random() % sizeof kinds];
    ASSERT_TRUE(agreesWithModel(block.data()));
  }
}

TEST(ItemEnds, BitsPastTheStopAreMaskedOff) {
  const std::string bytes(2 * kScanBlock, ',');
  for (const ScanKind kind : kScans) {
    if (!hasScan(kind)) continue;
    EXPECT_EQ(itemEndBits(kind, bytes.data(), 3), 0b111u) << scanName(kind);
    EXPECT_EQ(itemEndBits(kind, bytes.data(), kScanBlock), ~uint64_t{0}) << scanName(kind);
  }
}

struct Expected {
  long long offset;
  long long items;
  LineEnd end;
  std::vector<std::string> held;  // the items, when the line is held
};

struct LinesCase {
  const char* name;
  std::string bytes;
  std::vector<Expected> lines;
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class RecordLinesTest : public ::testing::TestWithParam<LinesCase> {
 protected:
  TempDir dir_;
};

TEST_P(RecordLinesTest, SplitsLinesAndItems) {
  const LinesCase& c = GetParam();
  writeFile("A", c.bytes);
  onEveryScan([&](ScanKind) {
    OpenFile file(Mode::Input, "A", "answer file");
    RecordLines lines(file.descriptor(), "A", kFieldCount, 8);
    RecordLine line;
    std::size_t n = 0;
    while (lines.next(line)) {
      ASSERT_LT(n, c.lines.size());
      const Expected& e = c.lines[n];
      EXPECT_EQ(line.number, static_cast<long long>(n + 1));
      EXPECT_EQ(line.offset, e.offset) << "line " << n + 1;
      EXPECT_EQ(line.itemCount, e.items) << "line " << n + 1;
      EXPECT_EQ(line.end, e.end) << "line " << n + 1;
      EXPECT_EQ(line.held, !e.held.empty()) << "line " << n + 1;
      for (std::size_t i = 0; i < e.held.size(); ++i) EXPECT_EQ(line.items[i], e.held[i]);
      ++n;
    }
    EXPECT_EQ(n, c.lines.size());
  });
}

const std::vector<std::string> kTen = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};

INSTANTIATE_TEST_SUITE_P(
    Table, RecordLinesTest,
    ::testing::Values(
        LinesCase{"Empty", "", {}},
        LinesCase{"OneRecord", "a,b,c,d,e,f,g,h,i,j\r\n", {{0, 10, LineEnd::CrLf, kTen}}},
        LinesCase{"LoneLfAndNoEnd",
                  "a,b,c,d,e,f,g,h,i,j\na,b,c,d,e,f,g,h,i,j",
                  {{0, 10, LineEnd::Lf, kTen}, {20, 10, LineEnd::None, kTen}}},
        LinesCase{"CrInsideAndCrAtTheEnd",
                  "a\rb,,,,,,,,,\r\r\n,,,,,,,,,\r",
                  {{0, 10, LineEnd::CrLf, {"a\rb", "", "", "", "", "", "", "", "", "\r"}},
                   {15, 10, LineEnd::None, {"", "", "", "", "", "", "", "", "", "\r"}}}},
        LinesCase{
            "EmptyLinesAndCommas",
            "\r\n\n,,,,,,,,,,,,\r\n",
            {{0, 1, LineEnd::CrLf, {""}}, {2, 1, LineEnd::Lf, {""}}, {3, 13, LineEnd::CrLf, {}}}},
        LinesCase{
            "AnItemOverTheBoundIsNotHeld",
            "123456789,b,c,d,e,f,g,h,i,j\r\n12345678,b,c,d,e,f,g,h,i,j\r\n",
            {{0, 10, LineEnd::CrLf, {}},
             {29, 10, LineEnd::CrLf, {"12345678", "b", "c", "d", "e", "f", "g", "h", "i", "j"}}}},
        LinesCase{"TheLastItemIsMeasuredWithItsCr",
                  "a,b,c,d,e,f,g,h,i,1234567\r\na,b,c,d,e,f,g,h,i,12345678\r\n",
                  {{0, 10, LineEnd::CrLf, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "1234567"}},
                   {27, 10, LineEnd::CrLf, {}}}}),
    [](const auto& info) { return info.param.name; });

TEST(RecordLines, LongLinesAcrossManyBuffersAreHeldWhole) {
  TempDir dir;
  const std::string big(700 * 1024, 'x');
  std::string bytes;
  for (int i = 0; i < 3; ++i) bytes += big + ",1,2,3,4,5,6,7,8," + big + "\r\n";
  writeFile("A", bytes);
  onEveryScan([&](ScanKind) {
    OpenFile file(Mode::Input, "A", "answer file");
    RecordLines lines(file.descriptor(), "A", kFieldCount, kMaxItemBytes);
    RecordLine line;
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(lines.next(line));
      ASSERT_TRUE(line.isRecord());
      EXPECT_EQ(line.items[0], big);
      EXPECT_EQ(line.items[5], "5");
      EXPECT_EQ(line.items[9], big);
      EXPECT_EQ(line.offset, static_cast<long long>(i * (bytes.size() / 3)));
    }
    EXPECT_FALSE(lines.next(line));
  });
}

// What the line reader gives for one line, to compare two readings of a file.
std::string shown(const RecordLine& line) {
  std::string text = std::to_string(line.number) + "@" + std::to_string(line.offset) + "-" +
                     std::to_string(line.nextOffset) + " items " + std::to_string(line.itemCount) +
                     " end " + std::to_string(static_cast<int>(line.end)) + " long " +
                     std::to_string(line.longItemOffset);
  if (line.held) {
    text += " held";
    for (long long i = 0; i < line.itemCount && i < kFieldCount; ++i) {
      text += " [" + std::string(line.items[static_cast<std::size_t>(i)]) + "]";
    }
  }
  return text;
}

// Whether `rule` lets the line pass, read plainly.
bool passes(const RecordLine& line, const LinePass& rule) {
  if (!line.isRecord() || (rule.crlfOnly && line.end != LineEnd::CrLf)) return false;
  if (rule.blind) {
    // Nowhere the value, each byte ignoring bit 0x20.
    const std::string_view b = line.bytes;
    const std::string_view v = rule.value;
    for (std::size_t i = 0; i + v.size() <= b.size(); ++i) {
      std::size_t j = 0;
      while (j < v.size() && (b[i + j] | 0x20) == (v[j] | 0x20)) ++j;
      if (j == v.size()) return false;
    }
    return true;
  }
  return rule.field < 0 || line.items[static_cast<std::size_t>(rule.field)] != rule.value;
}

// Reads file A plainly and with `rule`'s lines passed over: every line the rule keeps is read,
// as the plain reading reads it, in the same order.
::testing::AssertionResult passKeepsWhatTheRuleKeepsOnce(const LinePass& rule) {
  OpenFile plainFile(Mode::Input, "A", "answer file");
  RecordLines plain(plainFile.descriptor(), "A", kFieldCount, kMaxItemBytes);
  OpenFile passingFile(Mode::Input, "A", "answer file");
  RecordLines passing(passingFile.descriptor(), "A", kFieldCount, kMaxItemBytes);
  RecordLine line;
  RecordLine other;
  for (;;) {
    passing.pass(rule);
    if (!passing.next(other)) break;
    // The plain reading up to the same line: the lines between must be ones the rule passes.
    for (;;) {
      if (!plain.next(line)) return ::testing::AssertionFailure() << "past the end";
      if (line.number == other.number) break;
      if (!passes(line, rule)) {
        return ::testing::AssertionFailure() << "passed over " << shown(line);
      }
    }
    splitItems(line);
    splitItems(other);
    if (shown(line) != shown(other)) {
      return ::testing::AssertionFailure() << shown(other) << " read as " << shown(line);
    }
  }
  while (plain.next(line)) {
    if (!passes(line, rule)) return ::testing::AssertionFailure() << "passed over " << shown(line);
  }
  return ::testing::AssertionSuccess();
}

// The same with each scan variant the processor has.
::testing::AssertionResult passKeepsWhatTheRuleKeeps(const LinePass& rule) {
  for (const ScanKind kind : kScans) {
    if (!hasScan(kind)) continue;
    ForcedScan forced(kind);
    ::testing::AssertionResult result = passKeepsWhatTheRuleKeepsOnce(rule);
    if (!result) return result << " (scan " << scanName(kind) << ")";
  }
  return ::testing::AssertionSuccess();
}

// Records of ten short items, most of them sound; some lines with a comma more or less (or two
// records' commas and one LF), a LF alone, CRs inside items; items long enough for lines across
// blocks and reads.
std::string randomRecords(std::mt19937& random, std::size_t bytes, std::size_t longest) {
  const char letters[] = {'a', 'a', 'b', 'b', 'x', '\r'};
  std::string text;
  while (text.size() < bytes) {
    const int odd = static_cast<int>(random() % 40);
    const int items = odd == 0 ? 9 : odd == 1 ? 11 : odd == 3 ? 20 : 10;
    for (int i = 0; i < items; ++i) {
      if (i > 0) text += ',';
      const std::size_t length = random() % (random() % 8 == 0 ? longest : 4);
      for (std::size_t k = 0; k < length; ++k) text += letters[random() % sizeof letters];
    }
    text += odd == 2 ? "\n" : "\r\n";
  }
  if (random() % 2 == 0) text.resize(text.size() - 2);  // a last line with no line end
  return text;
}

TEST(RecordLinesPass, PassesOverOnlyTheLinesTheRuleLetsPass) {
  TempDir dir;
  std::mt19937 random(86);
  const std::vector<std::string> values = {"", "a", "b", "\r", "ab", "ba", "a\r", "aab", "abab"};
  for (const std::size_t longest : {4, 40, 200}) {
    writeFile("A", randomRecords(random, 30000, longest));
    EXPECT_TRUE(passKeepsWhatTheRuleKeeps({.crlfOnly = true, .field = -1, .value = {}}));
    EXPECT_TRUE(passKeepsWhatTheRuleKeeps({.crlfOnly = false, .field = -1, .value = {}}));
    for (int field = 0; field < kFieldCount; ++field) {
      for (const std::string& value : values) {
        EXPECT_TRUE(passKeepsWhatTheRuleKeeps({.crlfOnly = false, .field = field, .value = value}))
            << "field " << field << " value [" << value << "] longest " << longest;
      }
    }
  }
  // Case-blind pairs anywhere in the line, in letters of both cases.
  for (const std::size_t longest : {4, 40, 200}) {
    std::string text = randomRecords(random, 30000, longest);
    for (char& c : text) {
      if ((c == 'a' || c == 'b') && random() % 2 == 0) c = static_cast<char>(c - 0x20);
    }
    writeFile("A", text);
    for (const std::string value : {"ab", "ba", "aa", "xa", "a\r", "aba", "abx", "baab"}) {
      EXPECT_TRUE(passKeepsWhatTheRuleKeeps({.field = -1, .value = value, .blind = true}))
          << "blind [" << value << "] longest " << longest;
    }
  }
  // Over several reads of the file, with lines across them.
  writeFile("A", randomRecords(random, 700 * 1024, 300));
  EXPECT_TRUE(passKeepsWhatTheRuleKeeps({.crlfOnly = true, .field = -1, .value = {}}));
  EXPECT_TRUE(passKeepsWhatTheRuleKeeps({.crlfOnly = false, .field = 2, .value = "ab"}));
}

TEST(RecordLinesPass, GoesOverSoundRecordsAsFarAsTheyAreRead) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "a,b,c,d,e,f,g,h,i,j\r\n";
  writeFile("A", text + "a,b,c,VALUE,e,f,g,h,i,j\r\n" + text);
  onEveryScan([&](ScanKind) {
    OpenFile file(Mode::Input, "A", "answer file");
    RecordLines lines(file.descriptor(), "A", kFieldCount, kMaxItemBytes);
    RecordLine line;
    const LinePass rule{.crlfOnly = false, .field = 3, .value = "VALUE"};
    ASSERT_TRUE(lines.next(line));  // the first read
    lines.pass(rule);
    ASSERT_TRUE(lines.next(line));
    EXPECT_EQ(line.number, 1001);
    EXPECT_EQ(line.items[3], "VALUE");
    lines.pass(rule);
    EXPECT_FALSE(lines.next(line));
    // A bound no bigger than the buffer: lines whole in it can be over the bound and are kept.
    OpenFile again(Mode::Input, "A", "answer file");
    RecordLines bounded(again.descriptor(), "A", kFieldCount, 8);
    ASSERT_TRUE(bounded.next(line));
    bounded.pass(rule);
    ASSERT_TRUE(bounded.next(line));
    EXPECT_EQ(line.number, 2);
  });
}

// The lines of file A read in two parts cut at `cut` (each a LineSpan of its own, its lines
// numbered on from the first part's), with `rule`'s lines passed over when given: what each
// reads, one after the other, but the lines the rule lets pass.
std::vector<std::string> readInParts(long long cut, long long size, const LinePass* rule) {
  OpenFile file(Mode::Input, "A", "answer file");
  std::vector<std::string> read;
  long long linesBefore = 0;
  for (const auto& [begin, end] : {std::pair{0LL, cut}, std::pair{cut, size}}) {
    RecordLines lines(
        file.descriptor(), "A", kFieldCount, kMaxItemBytes,
        LineSpan{.begin = begin, .end = end, .fileEnd = size, .linesBefore = linesBefore}, 16);
    RecordLine line;
    for (;;) {
      if (rule) lines.pass(*rule);
      if (!lines.next(line)) break;
      if (line.held) splitItems(line);
      if (!rule || !passes(line, *rule)) read.push_back(shown(line));
    }
    linesBefore = lines.lineNumber();
  }
  read.push_back("lines " + std::to_string(linesBefore));
  return read;
}

TEST(RecordLinesSpan, PartsCutAtEveryOffsetReadEveryLineOnceInOrder) {
  TempDir dir;
  std::mt19937 random(26);
  for (int round = 0; round < 3; ++round) {
    const std::string text = randomRecords(random, 1000, round == 0 ? 4 : 60);
    writeFile("A", text);
    const auto size = static_cast<long long>(text.size());
    const LinePass rule{.field = 2, .value = "ab"};
    const std::vector<std::string> whole = readInParts(size, size, nullptr);
    const std::vector<std::string> wholeKept = readInParts(size, size, &rule);
    for (long long cut = 0; cut <= size; ++cut) {
      ASSERT_EQ(readInParts(cut, size, nullptr), whole) << "cut at " << cut;
      ASSERT_EQ(readInParts(cut, size, &rule), wholeKept) << "cut at " << cut;
    }
  }
  // The file's end as the span has it: the bytes after it are not read.
  writeFile("A", "a,b,c,d,e,f,g,h,i,j\r\na,b,c,d,e,f,g,h,i,j\r\n");
  OpenFile file(Mode::Input, "A", "answer file");
  RecordLines lines(file.descriptor(), "A", kFieldCount, kMaxItemBytes,
                    LineSpan{.begin = 5, .fileEnd = 30});
  RecordLine line;
  ASSERT_TRUE(lines.next(line));
  EXPECT_EQ(shown(line), "1@21-30 items 5 end 2 long -1 held [a] [b] [c] [d] [e]");
  EXPECT_FALSE(lines.next(line));
}

// The items of a file by the item rules, byte by byte: an item runs to the next comma, CR LF or
// LF, or to the end of the file; a CR not before a LF is a byte of its item.
std::vector<std::string> modelItems(std::string_view file) {
  std::vector<std::string> items;
  std::string item;
  for (std::size_t i = 0; i < file.size(); ++i) {
    const char c = file[i];
    if (c == ',' || c == '\n') {
      items.push_back(item);
      item.clear();
    } else if (c != '\r' || i + 1 == file.size() || file[i + 1] != '\n') {
      item += c;
    }
  }
  if (!file.empty() && file.back() != '\n') items.push_back(item);
  return items;
}

TEST(ItemStream, TakesTheItemsOfEveryScanAsTheModelDoesAcrossReads) {
  TempDir dir;
  std::mt19937 random(41);
  // Lines across the reads' edges, CRs inside items and before LFs, a last line with no end.
  const std::string text = randomRecords(random, 300 * 1024, 300) + "x,\r";
  writeFile("A", text);
  const std::vector<std::string> expected = modelItems(text);
  onEveryScan([&](ScanKind) {
    // Ten at a time as readRecord reads, and counts that put records out of step.
    for (const int count : {kFieldCount, 1, 3, 7}) {
      SCOPED_TRACE(count);
      OpenFile file(Mode::Input, "A", "answer file");
      std::vector<std::string> items(static_cast<std::size_t>(count));
      std::size_t next = 0;
      while (expected.size() - next >= static_cast<std::size_t>(count)) {
        ASSERT_FALSE(file.atEnd());
        file.readItemsInto(items.data(), count);
        for (const std::string& item : items) ASSERT_EQ(item, expected[next++]);
      }
      // A read past the end is a fault; the end test is true once every item is read.
      if (next < expected.size()) {
        EXPECT_THROW(file.readItemsInto(items.data(), count), Fault);
      }
      EXPECT_TRUE(file.atEnd());
    }
  });
}

TEST(OpenFileBound, AnItemOverTheBoundIsAFaultNamingItsFirstByte) {
  TempDir dir;
  writeFile("A", "ok,x" + std::string(kMaxItemBytes, 'y') + ",z\r\n");
  OpenFile file(Mode::Input, "A", "answer file");
  std::string items[3];
  try {
    file.readItemsInto(items, 3);
    FAIL() << "no fault";
  } catch (const Fault& fault) {
    EXPECT_EQ(std::string(fault.what()),
              "cannot read answer file \"A\": the item that begins at byte 4 is longer than "
              "67108864 bytes, the most an item can be");
  }
  // An item of exactly the bound, ended by CR LF, is read.
  writeFile("B", std::string(kMaxItemBytes, 'y') + "\r\n");
  OpenFile exact(Mode::Input, "B", "answer file");
  EXPECT_EQ(exact.readItems(1)[0].size(), kMaxItemBytes);
}

}  // namespace
}  // namespace quill
