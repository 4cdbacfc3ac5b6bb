// QXSTART's append and QXCON's field file with every file call under them failed in turn (a
// double of the calls): the fault goes to the trap, which hands over to `error` with a message
// naming the file and the reason, and the file holds whole lines only, as before the failed one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "answer.h"
#include "construct.h"
#include "failing_file_calls.h"
#include "harness.h"

namespace quill {
namespace {

using test::FailedCall;
using test::FailingFileCalls;
using test::readFile;

const std::string kFieldFile = "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\nI\r\nJ\r\n";
const std::string kOldRecord = "ANN,ROME,31,CAT,,RED,RICE,GOLF,,OK\r\n";
const std::vector<std::string> kTen = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};

std::string typed(const std::vector<std::string>& replies) {
  std::string keys;
  for (const std::string& reply : replies) keys += reply + "\r";
  return keys;
}

// One run of a dialogue with the double in place: what it handed over to, and the file after.
struct DialogueRun {
  Next next;
  std::string file;
};

// Every failed call of a clean run of `run`, each to fail alone.
template <typename RunFn>
std::vector<FailedCall> failuresOf(RunFn run) {
  FailingFileCalls counting;
  run(counting);
  return test::failedCallsOf(counting.counts());
}

// A failed call's run: the trap handed over to `error` with the file's name and the reason.
void expectTrapped(const DialogueRun& run, const FailedCall& f, const std::string& quotedFile) {
  EXPECT_EQ(run.next.program, "error");
  ASSERT_TRUE(run.next.fault.has_value());
  EXPECT_NE(run.next.fault->find(quotedFile), std::string::npos) << *run.next.fault;
  EXPECT_NE(run.next.fault->find(std::strerror(f.err())), std::string::npos) << *run.next.fault;
}

DialogueRun runAnswerWith(FailingFileCalls& calls) {
  test::Harness h;
  test::writeFile("PETS", kFieldFile);
  test::writeFile("ANS", kOldRecord);
  h.terminal.type("PETS\rANS\r " + typed(kTen) + "N\rDONE\r");
  FileCallsOverride override(calls);
  DialogueRun run{runAnswer(h.console, h.files), {}};
  run.file = readFile(h.dir.path() / "ANS");
  return run;
}

TEST(AnswerFileFaults, EveryFailedCallOfTheAppendGoesToTheTrapAndKeepsTheOldRecords) {
  FailingFileCalls clean;
  const DialogueRun ok = runAnswerWith(clean);
  ASSERT_EQ(ok.next.program, "QX2");
  ASSERT_EQ(ok.file, kOldRecord + "A,B,C,D,E,F,G,H,I,J\r\n");
  const auto failures = failuresOf([](FailingFileCalls& calls) { runAnswerWith(calls); });
  ASSERT_GE(failures.size(), 3u);  // the open, the write and the sync at least
  for (const FailedCall& f : failures) {
    SCOPED_TRACE(f.what());
    FailingFileCalls calls;
    f.applyTo(calls);
    const DialogueRun run = runAnswerWith(calls);
    expectTrapped(run, f, "\"ANS\"");
    EXPECT_EQ(run.file, kOldRecord);
  }
}

DialogueRun runConstructWith(FailingFileCalls& calls) {
  test::Harness h;
  h.terminal.type("Y\rPETS\r" + typed(kTen) + "k");
  FileCallsOverride override(calls);
  DialogueRun run{runConstruct(h.console, h.files), {}};
  run.file = readFile(h.dir.path() / "PETS");
  return run;
}

TEST(FieldFileFaults, EveryFailedCallOfTheFieldFileGoesToTheTrapAndLeavesWholeLines) {
  FailingFileCalls clean;
  const DialogueRun ok = runConstructWith(clean);
  ASSERT_EQ(ok.next.program, "QX2");
  ASSERT_EQ(ok.file, kFieldFile);
  const auto failures = failuresOf([](FailingFileCalls& calls) { runConstructWith(calls); });
  ASSERT_GE(failures.size(), 20u);  // ten lines written and synced
  for (const FailedCall& f : failures) {
    SCOPED_TRACE(f.what());
    FailingFileCalls calls;
    f.applyTo(calls);
    const DialogueRun run = runConstructWith(calls);
    expectTrapped(run, f, "\"PETS\"");
    // The names written before the failed one, each a whole line (or no file, when it could
    // not be made).
    const bool wholeLines = kFieldFile.compare(0, run.file.size(), run.file) == 0 &&
                            (run.file.empty() || run.file.back() == '\n');
    EXPECT_TRUE(wholeLines || (f.kind == FileCall::Open && run.file == "<missing>")) << run.file;
    EXPECT_LT(run.file.size(), kFieldFile.size());
  }
}

}  // namespace
}  // namespace quill
