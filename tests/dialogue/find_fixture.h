// What the find program's dialogue tests share: data-file bytes, one run of the dialogue over a
// scripted keyboard, and the fixed texts of its screens.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "datafiles.h"
#include "fault_checks.h"
#include "find.h"
#include "harness.h"

namespace quill::test {

inline constexpr Pair kScreenPair{15, 1};
inline constexpr Pair kLabelPair{15, 4};
inline constexpr Pair kShadowPair{0, 1};
inline constexpr Pair kMenuLinePair{14, 1};

inline constexpr std::string_view kReportQuestion =
    "Would you like QUILLORANT to copy the matches to the {P}rinter or {S}creen? ";
inline constexpr std::string_view kContinueLine =
    "                                        PRESS ANY KEY TO CONTINUE";
inline constexpr std::string_view kClosingMessage =
    "That's all the ANSWERs we found under you input, if there were more that we did not print "
    "please try wording them diffrent next time.";
inline constexpr std::string_view kChoiceQuestion = "CHOICE (A-J (CAPS ONLY)? ";

// The field names of the usual test database; name 5 is empty.
inline const FieldNames kNames = {"NAME", "TOWN", "AGE",   "PET", "",
                                  "HAIR", "FOOD", "SPORT", "CAR", "NOTE"};

inline std::string fieldFileBytes(const FieldNames& names) {
  std::string bytes;
  for (const std::string& name : names) bytes += name + "\r\n";
  return bytes;
}

inline std::string recordBytes(const Record& record) {
  std::string bytes;
  for (std::size_t k = 0; k < record.size(); ++k) {
    if (k > 0) bytes += ',';
    bytes += record[k];
  }
  return bytes + "\r\n";
}

inline std::string answerFileBytes(const std::vector<Record>& records) {
  std::string bytes;
  for (const Record& record : records) bytes += recordBytes(record);
  return bytes;
}

// A record whose first answer is `name` and whose other answers are "a2" to "a10".
inline Record numbered(const std::string& name) {
  Record record;
  record[0] = name;
  for (std::size_t k = 1; k < record.size(); ++k) record[k] = "a" + std::to_string(k + 1);
  return record;
}

// One run of the find program in a fresh folder.
struct FindRun {
  Harness h;

  // Writes the field file PETS and the answer file ANSWERS.
  void write(const std::vector<Record>& records, const FieldNames& names = kNames) {
    writeFile("PETS", fieldFileBytes(names));
    writeFile("ANSWERS", answerFileBytes(records));
  }
  // Writes both files and types their names and the key that leaves the start-up screen.
  void open(const std::vector<Record>& records, const FieldNames& names = kNames) {
    write(records, names);
    type("PETS\rANSWERS\r ");
  }
  void type(std::string_view keys) { h.terminal.type(keys); }
  Next run() { return runFind(h.console, h.files, h.printer); }
  // Runs until the dialogue waits for a key that the script does not have, leaving the screen as
  // it stands at that wait. The run cannot go on from there: a later look starts a new run.
  void runToWait() {
    EXPECT_THROW(run(), SessionEnded) << dump(screen());
    EXPECT_TRUE(h.terminal.used());
  }
  const Screen& screen() const { return h.screen(); }
  std::string row(int r) const { return rowText(h.screen(), r); }
};

inline void expectHandOver(const Next& next, const std::string& program) {
  EXPECT_FALSE(next.isEnd());
  EXPECT_EQ(next.program, program);
  EXPECT_FALSE(next.fault.has_value()) << *next.fault;
}

// A hand-over to `error` whose fault message holds `part`.
inline void expectError(const Next& next, const std::string& part) {
  test::expectErrorHandOver(next, "ERROR", part);
}

// The eleven lines of a match report.
inline std::vector<std::string> reportLines(long long number, const Record& record,
                                            const FieldNames& names = kNames) {
  std::vector<std::string> lines{"MATCH #" + numberItem(number)};
  for (std::size_t k = 0; k < record.size(); ++k) lines.push_back(names[k] + ": " + record[k]);
  return lines;
}

}  // namespace quill::test
