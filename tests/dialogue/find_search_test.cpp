// The find program's look-ups and match reports against a scripted keyboard: exact comparison,
// the limit of a look-up by field, numbering across printer and screen, print jobs, the report
// question, and faults while reading.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "find_fixture.h"

namespace quill::test {
namespace {

// A text of at most 80 characters as its whole row.
std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string repeat(const std::string& keys, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += keys;
  return all;
}

// Records named r1, r2 ... whose second answer (TOWN) is "hit" at the given numbers, else "x".
std::vector<Record> numberedRecords(int count, const std::vector<int>& hits) {
  std::vector<Record> records;
  records.reserve(static_cast<std::size_t>(count));
  for (int k = 1; k <= count; ++k) {
    Record record = numbered("r" + std::to_string(k));
    record[1] = "x";
    records.push_back(record);
  }
  for (int k : hits) records[static_cast<std::size_t>(k - 1)][1] = "hit";
  return records;
}

std::vector<std::string> joined(const std::vector<std::string>& a,
                                const std::vector<std::string>& b) {
  std::vector<std::string> all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

const Record kAnn = {"ANN", "ROME", "31", "CAT", "", "RED", "RICE", "GOLF", "", "OK"};
const Record kBob = {"BOB", "OSLO", "40", "DOG", "", "RED", "FISH", "POLO", "VAN", ""};

TEST(FindLookUp, ComparesTheWholeAnswerExactly) {
  const struct {
    const char* answer;
    const char* search;
    bool matches;
    const char* typed = nullptr;  // the keys, when they differ from the search text's bytes
  } cases[] = {
      {"Red", "Red", true},   {"Red", "red", false},
      {"Red", "RED", false},  {"Red", "Red ", false},
      {"Red", " Red", false}, {"Red", "Re", false},
      {"Red", "Redd", false}, {"", "", true},
      {"Red", "", false},     {"", " ", false},
      {"a b", "a b", true},   {"\x82t\x82", "\x82t\x82", true, "\xC3\xA9t\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.answer) + " / " + c.search));
    Record record = numbered("ANN");
    record[5] = c.answer;
    FindRun f;
    f.open({record});
    f.type(std::string("F\r") + (c.typed ? c.typed : c.search) + "\r");
    f.runToWait();
    const std::string question = "LISTED UNDER ANSWER:" + std::string(c.search);
    if (c.matches) {
      EXPECT_EQ(f.screen().rowText(23), padded(question));
      EXPECT_EQ(f.screen().rowText(24).substr(0, kReportQuestion.size()), kReportQuestion);
    } else {
      // The closing message follows the question directly; reaching the bottom, it scrolls the
      // screen up one row.
      EXPECT_EQ(f.screen().rowText(22), padded(question));
      EXPECT_EQ(f.row(23), trimmed(std::string(kClosingMessage.substr(0, 80))));
      EXPECT_EQ(f.row(24), kClosingMessage.substr(80));
      EXPECT_EQ(f.row(25), "");
    }
  }
}

TEST(FindLookUp, ExaminesAtMostAThousandRecordsWhileListAllTakesEvery) {
  const auto records = numberedRecords(1500, {1000, 1001});
  FindRun f;
  f.open(records);
  // The second look-up by field counts its records from 0 again.
  f.type("B\rhit\rp\r  B\rhit\rp\r  ");
  f.type("K\r" + repeat("p\r ", 1500) + " ");
  f.type("M\r");
  expectHandOver(f.run(), "QX2");
  EXPECT_TRUE(f.h.terminal.used());

  const auto& jobs = f.h.printer.jobs();
  ASSERT_EQ(jobs.size(), 3u);
  // The 1000th record is compared and reported; the 1001st is never read.
  EXPECT_EQ(jobs[0], reportLines(1, records[999]));
  EXPECT_EQ(jobs[1], reportLines(1, records[999]));
  ASSERT_EQ(jobs[2].size(), 1500u * 11u);
  const std::vector<std::string> first(jobs[2].begin(), jobs[2].begin() + 11);
  const std::vector<std::string> last(jobs[2].end() - 11, jobs[2].end());
  EXPECT_EQ(first, reportLines(1, records[0]));
  EXPECT_EQ(last, reportLines(1500, records[1499]));
}

TEST(FindLookUp, ExaminesEveryRecordOfAFileOfExactlyAThousand) {
  const auto records = numberedRecords(1000, {1, 1000});
  FindRun f;
  f.open(records);
  f.type("B\rhit\rp\r p\r  M\r");
  expectHandOver(f.run(), "QX2");
  ASSERT_EQ(f.h.printer.jobs().size(), 1u);
  EXPECT_EQ(f.h.printer.jobs()[0],
            joined(reportLines(1, records[0]), reportLines(2, records[999])));
}

TEST(FindReport, NumbersRunAcrossPrinterAndScreen) {
  FindRun f;
  f.open({kAnn, kBob});
  f.type("F\rRED\rp\r s\r");
  f.runToWait();
  // The first match went to the printer, the second is on the screen, rows 1 to 12.
  EXPECT_EQ(f.h.printer.current(), reportLines(1, kAnn));
  const auto lines = reportLines(2, kBob);
  for (int r = 1; r <= 11; ++r) {
    EXPECT_EQ(f.screen().rowText(r), padded(lines[static_cast<std::size_t>(r - 1)])) << r;
  }
  EXPECT_EQ(f.screen().rowText(12), padded(std::string(kContinueLine)));
  for (int r = 13; r <= 25; ++r) EXPECT_EQ(f.row(r), "") << r;
  for (int r = 1; r <= 25; ++r) EXPECT_TRUE(allInPair(f.screen(), r, 1, 80, kScreenPair)) << r;

  // After the key, the closing message on row 13, the print job already ended.
  FindRun g;
  g.open({kAnn, kBob});
  g.type("F\rRED\rp\r s\r ");
  g.runToWait();
  EXPECT_EQ(g.row(13), trimmed(std::string(kClosingMessage.substr(0, 80))));
  EXPECT_EQ(g.row(14), kClosingMessage.substr(80));
  ASSERT_EQ(g.h.printer.jobs().size(), 1u);
  EXPECT_EQ(g.h.printer.jobs()[0], reportLines(1, kAnn));
  EXPECT_TRUE(g.h.printer.current().empty());
}

TEST(FindReport, AfterAScreenReportTheNextQuestionIsOnRow13) {
  FindRun f;
  f.open({kAnn, kBob});
  f.type("K\rs\r ");
  f.runToWait();
  EXPECT_EQ(f.row(12), kContinueLine);
  EXPECT_EQ(f.screen().rowText(13).substr(0, kReportQuestion.size()), kReportQuestion);
}

TEST(FindReport, APrinterReportLeavesTheContinueLineOnRow1AndGoesOnAtRow2) {
  const struct {
    const char* keys;
    const char* row2;  // the start of row 2
  } cases[] = {
      {"K\rp\r", ""},
      {"K\rp\r ", "Would you like QUILLORANT"},
      {"K\rp\r p\r ", "That's all the ANSWERs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    FindRun f;
    f.open({kAnn, kBob});
    f.type(c.keys);
    f.runToWait();
    EXPECT_EQ(f.row(1), kContinueLine);
    EXPECT_EQ(f.row(2).substr(0, std::string_view(c.row2).size()), c.row2);
    for (int r = 4; r <= 25; ++r) EXPECT_EQ(f.row(r), "") << r;
  }
}

TEST(FindReport, EachLookUpIsOnePrintJobStartingAtRecord1AndNumber1) {
  FindRun f;
  f.open({kAnn, kBob});
  f.type("K\rp\r p\r  ");
  f.type("F\rRED\rp\r p\r  ");
  f.type("A\rBOB\rp\r  ");
  f.type("M\r");
  expectHandOver(f.run(), "QX2");
  const auto both = joined(reportLines(1, kAnn), reportLines(2, kBob));
  const std::vector<std::vector<std::string>> jobs = {both, both, reportLines(1, kBob)};
  EXPECT_EQ(f.h.printer.jobs(), jobs);
  EXPECT_TRUE(f.h.printer.current().empty());
}

TEST(FindReport, OnlyPpSsAreTakenEveryOtherReplyAsksAgainOnTheNextRow) {
  enum Outcome { kAgain, kPrinter, kScreen };
  const struct {
    const char* reply;
    Outcome outcome;
  } cases[] = {
      {"p", kPrinter},     {"P", kPrinter}, {"s", kScreen}, {"S", kScreen}, {"x", kAgain},
      {"PRINTER", kAgain}, {"", kAgain},    {"ps", kAgain}, {" p", kAgain}, {"s ", kAgain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.reply)));
    FindRun f;
    f.open({kAnn});
    f.type(std::string("K\r") + c.reply + "\r");
    f.runToWait();
    switch (c.outcome) {
      case kAgain: {
        // The reply may wrap: the question comes again on the row below its end.
        const std::string answered = std::string(kReportQuestion) + c.reply;
        const int nextRow = 23 + static_cast<int>(answered.size() + 79) / 80;
        EXPECT_EQ(f.screen().rowText(23),
                  answered.substr(0, 80) +
                      (answered.size() < 80 ? std::string(80 - answered.size(), ' ') : ""));
        EXPECT_EQ(f.screen().rowText(nextRow), padded(std::string(kReportQuestion)));
        EXPECT_TRUE(f.h.printer.allLines().empty());
        break;
      }
      case kPrinter:
        EXPECT_EQ(f.row(1), kContinueLine);
        EXPECT_EQ(f.h.printer.current(), reportLines(1, kAnn));
        break;
      case kScreen:
        EXPECT_EQ(f.row(1), "MATCH # 1");
        EXPECT_TRUE(f.h.printer.allLines().empty());
        break;
    }
  }
  // Asked again as often as needed.
  FindRun f;
  f.open({kAnn});
  f.type("K\rx\rPRINTER\r\rs\r");
  f.runToWait();
  EXPECT_EQ(f.row(1), "MATCH # 1");
}

TEST(FindReport, ListsAHundredThousandRecords) {
  std::string answers;
  for (int k = 1; k <= 100000; ++k) answers += recordBytes(numbered("r" + std::to_string(k)));
  FindRun f;
  writeFile("PETS", fieldFileBytes(kNames));
  writeFile("ANSWERS", answers);
  f.type("PETS\rANSWERS\r K\r" + repeat("s\r ", 100000));
  f.runToWait();
  EXPECT_EQ(f.row(1), "MATCH # 100000");
  EXPECT_EQ(f.row(2), "NAME: r100000");
  EXPECT_EQ(f.row(11), "NOTE: a10");
  EXPECT_EQ(f.row(13), trimmed(std::string(kClosingMessage.substr(0, 80))));
}

TEST(FindFaults, ALineOfElevenItemsPutsLaterReadsOutOfStepAndTheLastReadFails) {
  const std::string answers =
      "a,b,c,d,e,f,g,h,i,j,k\r\n" + recordBytes(numbered("BOB")) + recordBytes(numbered("CY"));
  const Record second = {"k", "BOB", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"};
  const Record third = {"a10", "CY", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"};

  // A run over those files with `keys` typed: the answer file's fault ends it, every key used.
  auto faultingRun = [&](const std::string& keys) {
    auto run = std::make_unique<FindRun>();
    writeFile("PETS", fieldFileBytes(kNames));
    writeFile("ANSWERS", answers);
    run->type(keys);
    expectError(run->run(), "\"ANSWERS\"");
    EXPECT_TRUE(run->h.terminal.used());
    return run;
  };
  faultingRun("PETS\rANSWERS\r A\rnobody\r");

  // The list-all reports the records read before the fault; what went to the printer is
  // handed to the print queue rather than lost.
  const auto list = faultingRun("PETS\rANSWERS\r K\rs\r p\r p\r ");
  ASSERT_EQ(list->h.printer.jobs().size(), 1u);
  EXPECT_EQ(list->h.printer.jobs()[0], joined(reportLines(2, second), reportLines(3, third)));
}

TEST(FindFaults, APrinterThatTakesNoOutputHandsOverToError) {
  FindRun f;
  f.open({kAnn});
  f.h.printer.failing = true;
  f.type("K\rp\r");
  const Next next = f.run();
  EXPECT_EQ(next.program, "ERROR");
  EXPECT_TRUE(next.fault.has_value());
  EXPECT_TRUE(f.h.terminal.used());
}

}  // namespace
}  // namespace quill::test
