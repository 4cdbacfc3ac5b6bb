// Odd and oversized file content met by the dialogues: field and answer files with no final line
// end, lone LF or CR, NUL and control bytes, a last line of fewer than ten items or bytes after
// the last line; field names and answers of 1 MB, typed, written, read, shown, compared and
// printed. Each is either read, byte for byte, or a fault naming the file; nothing crashes or
// hangs. (A list-all of 100,000 records is FindReport.ListsAHundredThousandRecords.)
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "answer.h"
#include "construct.h"
#include "find.h"
#include "find_fixture.h"
#include "harness.h"

namespace quill {
namespace {

using namespace std::string_literals;
using test::FindRun;
using test::Harness;
using test::readFile;
using test::rowText;
using test::writeFile;

constexpr std::size_t kMegabyte = 1024 * 1024;
const std::string kNamesBytes =
    "NAME\r\nTOWN\r\nAGE\r\nPET\r\n\r\nHAIR\r\nFOOD\r\nSPORT\r\nCAR\r\nNOTE\r\n";
const std::string kAnn = "ANN,ROME,31,CAT,,RED,RICE,GOLF,,OK";
const std::string kBob = "BOB,BERN,40,DOG,,GREY,BREAD,POLO,,NO";

void expectFault(const Next& next, const std::string& program, const std::string& part) {
  EXPECT_EQ(next.program, program);
  ASSERT_TRUE(next.fault.has_value()) << "no fault";
  EXPECT_NE(next.fault->find(part), std::string::npos) << *next.fault;
}

// An answer file's bytes, and what the list-all makes of them: the first answer of each record
// it reports, then either the end of the list or a fault.
struct OddAnswers {
  const char* label;
  std::string bytes;
  std::vector<std::string> firstAnswers;
  const char* fault;  // a part of the fault's message, or nullptr when the file reads to its end
};

const OddAnswers kOddAnswers[] = {
    {"NoFinalLineEnd", kAnn, {"ANN"}, nullptr},
    // Was: the records before it shown, then "it ends after 9 of the 10 items" (quill read it).
    {"NoFinalLineEndAfterAnEmptyLastAnswer",
     kAnn + "\r\n" + kBob.substr(0, kBob.size() - 2),
     {"ANN", "BOB"},
     nullptr},
    {"LoneLfLineEnds", kAnn + "\n" + kBob + "\n", {"ANN", "BOB"}, nullptr},
    {"LoneCrInAnAnswer", "A\rB" + kAnn.substr(3) + "\r\n", {"A\rB"}, nullptr},
    {"CrBeforeCrLf", kBob + "\r\r\n", {"BOB"}, nullptr},
    {"NulAndControlBytes",
     "A\0B\x7f\x1b[2J"s + kAnn.substr(3) + "\r\n",
     {"A\0B\x7f\x1b[2J"s},
     nullptr},
    {"LoneLfAlone", "\n", {}, "it ends after 1 of the 10 items"},
    {"CrLfAlone", "\r\n", {}, "it ends after 1 of the 10 items"},
    {"LastLineOfThreeItems", kAnn + "\r\nx,y,z\r\n", {"ANN"}, "it ends after 3 of the 10 items"},
    {"LastLineOfThreeItemsNoLineEnd",
     kAnn + "\r\nx,y,z",
     {"ANN"},
     "it ends after 3 of the 10 items"},
    {"BytesAfterTheLastLine", kAnn + "\r\nzz", {"ANN"}, "it ends after 1 of the 10 items"},
};

void PrintTo(const OddAnswers& c, std::ostream* out) { *out << c.label; }

class OddAnswerFileTest : public ::testing::TestWithParam<OddAnswers> {};

TEST_P(OddAnswerFileTest, ListAllReadsItOrFaults) {
  const OddAnswers& c = GetParam();
  FindRun f;
  writeFile("PETS", kNamesBytes);
  writeFile("ANSWERS", c.bytes);
  // A file without a first record faults at start-up, before the look-up menu.
  std::string keys = c.firstAnswers.empty() ? "PETS\rANSWERS\r" : "PETS\rANSWERS\r K\r";
  for (std::size_t k = 0; k < c.firstAnswers.size(); ++k) keys += "s\r ";
  f.type(keys);
  if (c.fault != nullptr) {
    const Next next = f.run();
    expectFault(next, "ERROR", "\"ANSWERS\"");
    expectFault(next, "ERROR", c.fault);
    EXPECT_TRUE(f.h.terminal.used()) << "every record before the fault was reported";
    return;
  }
  f.runToWait();  // at the key wait after the closing message
  const std::size_t reports = c.firstAnswers.size();
  EXPECT_EQ(f.row(1), "MATCH # " + std::to_string(reports));
  EXPECT_EQ(test::cellsText(f.screen(), 2, 1, 6 + c.firstAnswers.back().size()),
            "NAME: " + c.firstAnswers.back());
  EXPECT_EQ(f.row(13).substr(0, 10), "That's all");
}

INSTANTIATE_TEST_SUITE_P(Files, OddAnswerFileTest, ::testing::ValuesIn(kOddAnswers),
                         [](const auto& info) { return std::string(info.param.label); });

// A field file's bytes, and the name of field 1 and field 10 that the record screen shows, or
// the fault of the read.
struct OddFields {
  const char* label;
  std::string bytes;
  std::string first;
  std::string tenth;
  const char* fault;
};

const OddFields kOddFields[] = {
    {"NoFinalLineEnd", kNamesBytes.substr(0, kNamesBytes.size() - 2), "NAME", "NOTE", nullptr},
    {"LoneLfLineEnds", "NAME\nTOWN\nAGE\nPET\n\nHAIR\nFOOD\nSPORT\nCAR\nNOTE\n", "NAME", "NOTE",
     nullptr},
    {"LoneCrInAName", "NA\rME" + kNamesBytes.substr(4), "NA\rME", "NOTE", nullptr},
    {"EscapesInANameStayBytes", "\x1b[2J\x1b[H\x07" + kNamesBytes.substr(4), "\x1b[2J\x1b[H\x07",
     "NOTE", nullptr},
    {"NulInAName", "N\0M"s + kNamesBytes.substr(4), "N\0M"s, "NOTE", nullptr},
    {"NineLines", kNamesBytes.substr(0, kNamesBytes.size() - 6), "", "",
     "it ends after 9 of the 10 items"},
    {"LoneLfAlone", "\n", "", "", "it ends after 1 of the 10 items"},
    {"Empty", "", "", "", "it ends after 0 of the 10 items"},
};

void PrintTo(const OddFields& c, std::ostream* out) { *out << c.label; }

class OddFieldFileTest : public ::testing::TestWithParam<OddFields> {};

TEST_P(OddFieldFileTest, TheRecordScreenShowsItsBytesOrTheReadFaults) {
  const OddFields& c = GetParam();
  Harness h;
  writeFile("PETS", c.bytes);
  h.terminal.type("PETS\rANS\r " + std::string(10, '\r'));
  if (c.fault != nullptr) {
    const Next next = runAnswer(h.console, h.files);
    expectFault(next, "error", "\"PETS\"");
    expectFault(next, "error", c.fault);
    return;
  }
  EXPECT_THROW(runAnswer(h.console, h.files), SessionEnded) << "at the change question";
  // The bytes are cells: nothing in them cleared the screen or moved the cursor.
  EXPECT_EQ(test::cellsText(h.screen(), 4, 1, 3 + c.first.size()), "1." + c.first + ">");
  EXPECT_EQ(rowText(h.screen(), 22), "10." + c.tenth + ">");
  EXPECT_EQ(test::cellsText(h.screen(), 1, 27, 20), " QUILLORANT ver.2.1 ");
  EXPECT_EQ(h.terminal.bells(), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, OddFieldFileTest, ::testing::ValuesIn(kOddFields),
                         [](const auto& info) { return std::string(info.param.label); });

// A name or answer of 1 MB: every byte a letter, its last ones marked so a cut shows.
std::string megabyte(char letter) { return std::string(kMegabyte - 3, letter) + "END"; }

TEST(HugeContent, ConstructWritesATypedFieldNameOfAMegabyte) {
  Harness h;
  const std::string name = megabyte('N');
  h.terminal.type("Y\rBIG\r" + name + "\r" + std::string(9, '\r') + " ");
  EXPECT_EQ(runConstruct(h.console, h.files).program, "QX2");
  std::string expected = name + "\r\n";
  for (int n = 2; n <= 10; ++n) expected += "\r\n";
  EXPECT_EQ(readFile("BIG"), expected);
}

TEST(HugeContent, AnswerShowsAMegabyteFieldNameAndWritesAMegabyteAnswer) {
  Harness h;
  const std::string name = megabyte('N');
  const std::string answer = megabyte('A');
  writeFile("PETS", name + kNamesBytes.substr(4));
  h.terminal.type("PETS\rANS\r " + answer + "\r" + std::string(9, '\r') + "N\rDONE\r");
  EXPECT_EQ(runAnswer(h.console, h.files).program, "QX2");
  EXPECT_EQ(readFile("ANS"), answer + ",,,,,,,,,\r\n");
  // The last record screen: field 1's line of a megabyte scrolled the screen; its end is shown.
  bool shown = false;
  for (int row = 1; row <= Screen::kRows; ++row) {
    shown = shown || h.screen().rowText(row).find("NEND>") != std::string::npos;
  }
  EXPECT_TRUE(shown) << test::dump(h.screen());
}

TEST(HugeContent, FindMatchesAMegabyteSearchTextAndPrintsTheMegabyteLines) {
  FindRun f;
  const std::string name = megabyte('N');
  const std::string answer = megabyte('A');
  writeFile("PETS", name + kNamesBytes.substr(4));
  writeFile("ANSWERS", answer + ",,,,,,,,,\r\n" + kBob + "\r\n");
  // Look up by field 1 with the whole answer (a match), then with it one byte short (none).
  f.type("PETS\rANSWERS\r A\r" + answer + "\rp\r  A\r" + answer.substr(1) + "\r M\r");
  const Next next = f.run();
  EXPECT_EQ(next.program, "QX2");
  EXPECT_FALSE(next.fault.has_value());
  const auto& jobs = f.h.printer.jobs();
  ASSERT_EQ(jobs.size(), 1u) << "one match, one print job";
  ASSERT_EQ(jobs[0].size(), 11u);
  EXPECT_EQ(jobs[0][0], "MATCH # 1 ");
  EXPECT_EQ(jobs[0][1], name + ": " + answer);
  EXPECT_EQ(jobs[0][2], "TOWN: ");
}

}  // namespace
}  // namespace quill
