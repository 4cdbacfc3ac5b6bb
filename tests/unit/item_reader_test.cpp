// The item reader's scan and its line-by-line form: item ends found in every position of a block
// against a byte-by-byte model, a table of lines with their items, ends and offsets, and the
// bound on an item's length, and the going over of lines that need no reading. Built twice: on
// the SIMD scan and on the portable one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "block_masks.h"
#include "fault.h"
#include "item_ends.h"
#include "item_limit.h"
#include "open_file.h"
#include "record_lines.h"
#include "temp_dir.h"

namespace quill {
namespace {

using test::TempDir;
using test::writeFile;

// The bits of the bytes of a block that are one of `of`, one by one.
uint64_t modelBits(const char* p, std::string_view of = ",\n") {
  uint64_t bits = 0;
  for (std::size_t k = 0; k < kItemBlock; ++k) {
    if (of.find(p[k]) != std::string_view::npos) bits |= uint64_t{1} << k;
  }
  return bits;
}

// The bits of the bytes of a block that are `a` followed by `b`, one by one.
uint64_t modelPairs(const char* p, char a, char b) {
  uint64_t bits = 0;
  for (std::size_t k = 0; k < kItemBlock; ++k) {
    if (p[k] == a && p[k + 1] == b) bits |= uint64_t{1} << k;
  }
  return bits;
}

// Every scan of a block against the model: the joint one, the one with commas and LFs apart,
// and the block masks of each scan the processor has, for a byte and for a pair. The block is
// followed by one byte more.
::testing::AssertionResult agreesWithModel(const char* p) {
  uint64_t commas = 0;
  uint64_t lfs = 0;
  separatorBits(p, commas, lfs);
  if (itemEndBits(p) != modelBits(p) || commas != modelBits(p, ",") || lfs != modelBits(p, "\n")) {
    return ::testing::AssertionFailure() << "the scan and the model differ";
  }
  for (const MaskScan scan : {MaskScan::Base, MaskScan::Avx2}) {
    if (!hasMaskScan(scan)) continue;
    for (const auto& [a, b] :
         {std::pair{'\x80', '\0'}, std::pair{'\r', '\n'}, std::pair{'a', 'a'}}) {
      for (int firsts = 1; firsts <= 2; ++firsts) {
        BlockMasks m;
        scanBlocksWith(scan, p, 1, {.crs = true, .firsts = firsts, .a = a, .b = b}, &m);
        const uint64_t wanted =
            firsts == 1 ? modelBits(p, std::string_view(&a, 1)) : modelPairs(p, a, b);
        if (m.commas != modelBits(p, ",") || m.lfs != modelBits(p, "\n") ||
            m.crs != modelBits(p, "\r") || m.firsts != wanted) {
          return ::testing::AssertionFailure()
                 << "the block masks of scan " << static_cast<int>(scan) << " and the model differ";
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(ItemEnds, EveryByteValueAtEveryPositionAgreesWithTheModel) {
  std::vector<char> block(kItemBlock + 1);
  // Each byte value alone at each position, among bytes next to the separators' values.
  for (int value = 0; value < 256; ++value) {
    for (std::size_t at = 0; at < kItemBlock; ++at) {
      for (std::size_t k = 0; k <= kItemBlock; ++k)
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
  std::string bytes(kItemBlock, ',');
  EXPECT_EQ(itemEndBits(bytes.data(), bytes.data() + 3), 0b111u);
  EXPECT_EQ(itemEndBits(bytes.data(), bytes.data() + kItemBlock), ~uint64_t{0});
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
  OpenFile file(Mode::Input, "A", "answer file");
  RecordLines lines(file.descriptor(), "A", kLineItems, 8);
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
             {29, 10, LineEnd::CrLf, {"12345678", "b", "c", "d", "e", "f", "g", "h", "i", "j"}}}}),
    [](const auto& info) { return info.param.name; });

TEST(RecordLines, LongLinesAcrossManyBuffersAreHeldWhole) {
  TempDir dir;
  const std::string big(700 * 1024, 'x');
  std::string bytes;
  for (int i = 0; i < 3; ++i) bytes += big + ",1,2,3,4,5,6,7,8," + big + "\r\n";
  writeFile("A", bytes);
  OpenFile file(Mode::Input, "A", "answer file");
  RecordLines lines(file.descriptor(), "A", kLineItems, kMaxItemBytes);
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
}

// What the line reader gives for one line, to compare two readings of a file.
std::string shown(const RecordLine& line) {
  std::string text = std::to_string(line.number) + "@" + std::to_string(line.offset) + "-" +
                     std::to_string(line.nextOffset) + " items " + std::to_string(line.itemCount) +
                     " end " + std::to_string(static_cast<int>(line.end)) + " long " +
                     std::to_string(line.longItemOffset);
  if (line.held) {
    text += " held";
    for (long long i = 0; i < line.itemCount && i < kLineItems; ++i) {
      text += " [" + std::string(line.items[static_cast<std::size_t>(i)]) + "]";
    }
  }
  return text;
}

// Whether `rule` lets the line pass, read plainly.
bool passes(const RecordLine& line, const LinePass& rule) {
  if (!line.isRecord() || (rule.crlfOnly && line.end != LineEnd::CrLf)) return false;
  return rule.field < 0 || line.items[static_cast<std::size_t>(rule.field)] != rule.value;
}

// Reads file A plainly and with `rule`'s lines passed over: every line the rule keeps is read,
// as the plain reading reads it, in the same order.
::testing::AssertionResult passKeepsWhatTheRuleKeeps(const LinePass& rule) {
  OpenFile plainFile(Mode::Input, "A", "answer file");
  RecordLines plain(plainFile.descriptor(), "A", kLineItems, kMaxItemBytes);
  OpenFile passingFile(Mode::Input, "A", "answer file");
  RecordLines passing(passingFile.descriptor(), "A", kLineItems, kMaxItemBytes);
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

// Records of ten short items, most of them sound; some lines with a comma more or less, a LF
// alone, CRs inside items; items long enough for lines across blocks and reads.
std::string randomRecords(std::mt19937& random, std::size_t bytes, std::size_t longest) {
  const char letters[] = {'a', 'a', 'b', 'b', 'x', '\r'};
  std::string text;
  while (text.size() < bytes) {
    const int odd = static_cast<int>(random() % 40);
    const int items = odd == 0 ? 9 : odd == 1 ? 11 : 10;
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
    for (int field = 0; field < kLineItems; ++field) {
      for (const std::string& value : values) {
        EXPECT_TRUE(passKeepsWhatTheRuleKeeps({.crlfOnly = false, .field = field, .value = value}))
            << "field " << field << " value [" << value << "] longest " << longest;
      }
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
  OpenFile file(Mode::Input, "A", "answer file");
  RecordLines lines(file.descriptor(), "A", kLineItems, kMaxItemBytes);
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
  RecordLines bounded(again.descriptor(), "A", kLineItems, 8);
  ASSERT_TRUE(bounded.next(line));
  bounded.pass(rule);
  ASSERT_TRUE(bounded.next(line));
  EXPECT_EQ(line.number, 2);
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
