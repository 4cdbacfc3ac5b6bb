// The printers: LpPrinter against a fake `lp` first on PATH (it records its arguments, input,
// descriptors and process group, and can fail, stall or linger), and RecordingPrinter.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "base/ending_signal.h"
#include "base/fault.h"
#include "fault_checks.h"
#include "filestore.h"
#include "harness.h"
#include "polling.h"
#include "printer/lp_printer.h"
#include "signal_soon.h"

namespace quill {
namespace {

using test::alive;
using test::pollUntil;

using test::endedWith;

namespace fs = std::filesystem;
using test::faultOf;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The fake lp. Files in its folder choose what it does: "held" holds it at its start until the
// test writes a line to the FIFO go, "refuse" refuses the job before reading anything, "closes"
// stops reading and says so but runs on for 30 s, "noisy" writes 200 KB on its standard error
// before reading, "stall" never reads, "linger" takes 30 s to end after reading, "fail" and
// "silentfail" fail after reading, "orphan" fails leaving a child that holds its standard error
// open. Job n's input goes to job.n once lp has read all of it, so a job that was cancelled
// leaves no job.n. Its process id and process group go to pid.
constexpr const char* kFakeLp = R"lp(#!/bin/sh
d="$(dirname "$0")/../log"
printf '%s\n' "$*" >> "$d/args"
echo "$$ $(cut -d' ' -f5 /proc/$$/stat)" > "$d/pid"
out=$(readlink /proc/$$/fd/1)
echo "$out" > "$d/stdout"
for f in /proc/$$/fd/*; do readlink "$f"; done > "$d/fds"
n=$(ls "$d" | grep -c '^job\.')
if [ -f "$d/held" ]; then read -r _ < "$d/go"; fi
if [ -f "$d/refuse" ]; then echo "lp: Error - no default destination" >&2; exit 1; fi
if [ -f "$d/closes" ]; then echo "lp: no more" >&2; exec 0<&-; exec sleep 30; fi
if [ -f "$d/stall" ]; then exec sleep 30; fi
if [ -f "$d/noisy" ]; then head -c 200000 /dev/zero | tr '\0' e >&2; fi
cat > "$d/part.$n"
if [ -f "$d/linger" ]; then sleep 30; fi
mv "$d/part.$n" "$d/job.$n"
if [ -f "$d/fail" ]; then printf 'lp: Error - no default destination\n' >&2; exit 1; fi
if [ -f "$d/silentfail" ]; then exit 3; fi
if [ -f "$d/orphan" ]; then echo "lp: Error - queue gone" >&2; sleep 30 & exit 4; fi
exit 0
)lp";

class LpPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory("bin");
    fs::create_directory("log");
    writeFile("bin/lp", kFakeLp);
    fs::permissions("bin/lp", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "/usr/bin:/bin";
    ::setenv("PATH", ((dir_.path() / "bin").string() + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", oldPath_.c_str(), 1); }

  void mode(const std::string& name) { writeFile("log/" + name, ""); }
  // The process id and process group of the last lp started.
  // -1 for both while no lp has written them yet (or one is writing them).
  std::pair<pid_t, pid_t> lpIds() {
    std::istringstream in(readFile("log/pid"));
    pid_t pid = -1;
    pid_t group = -1;
    if (!(in >> pid >> group)) return {-1, -1};
    return {pid, group};
  }
  pid_t lpPid() { return lpIds().first; }
  std::string job(int n) { return readFile("log/job." + std::to_string(n)); }
  // How many jobs lp has taken whole so far: the number the next one gets.
  int jobCount() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("log")) {
      if (entry.path().filename().string().starts_with("job.")) ++count;
    }
    return count;
  }

  TempDir dir_;
  std::string oldPath_;
};

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr LpWaits kShortWaits{300ms, 300ms, 100ms};

TEST_F(LpPrinterTest, LinesGoOutAsUtf8GlyphsEndedByLf) {
  LpPrinter printer;
  printer.line("MATCH # 1");
  printer.line("NAME: \x84\xDB\x01");
  printer.line("");
  printer.endJob();
  EXPECT_EQ(job(0), "MATCH # 1\nNAME: \xC3\xA4\xE2\x96\x88\xE2\x98\xBA\n\n");
  EXPECT_EQ(readFile("log/args"), "-s\n");
  EXPECT_EQ(readFile("log/stdout"), "/dev/null\n");
}

TEST_F(LpPrinterTest, LinesGoOutAsUtf8GlyphsInALocaleWithoutUtf8Too) {
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C");
  LpPrinter printer;
  printer.line("A\xDB\x84");
  printer.endJob();
  std::setlocale(LC_CTYPE, before.c_str());
  EXPECT_EQ(job(0), "A\xE2\x96\x88\xC3\xA4\n");
}

TEST_F(LpPrinterTest, EachEndJobIsOneJobAndAnEmptyJobStartsNoLp) {
  LpPrinter printer;
  printer.endJob();
  EXPECT_EQ(readFile("log/args"), "<missing>");
  printer.line("ONE");
  printer.line("TWO");
  printer.endJob();
  printer.line("THREE");
  printer.endJob();
  EXPECT_EQ(job(0), "ONE\nTWO\n");
  EXPECT_EQ(job(1), "THREE\n");
  EXPECT_EQ(readFile("log/args"), "-s\n-s\n");
}

TEST_F(LpPrinterTest, LpGetsNoDescriptorOfTheProgram) {
  FileStore files;
  files.open(Mode::Append, DataFile::Answer, "DATAFILE", "answer file");
  LpPrinter printer;
  printer.line("X");
  printer.endJob();
  std::string fds = readFile("log/fds");
  EXPECT_EQ(fds.find("DATAFILE"), std::string::npos) << fds;
}

TEST_F(LpPrinterTest, AFailedJobIsAFaultWithWhatLpSaid) {
  mode("fail");
  LpPrinter printer;
  printer.line("X");
  EXPECT_EQ(faultOf([&] { printer.endJob(); }),
            "printer: lp failed: lp: Error - no default destination");
  EXPECT_EQ(job(0), "X\n");
}

TEST_F(LpPrinterTest, AFailureWithoutAMessageGivesTheStatus) {
  mode("silentfail");
  LpPrinter printer;
  printer.line("X");
  EXPECT_EQ(faultOf([&] { printer.endJob(); }), "printer: lp failed: exit status 3");
}

// Blocks until process `pid`, a child of this one, has ended; leaves it to be collected.
void awaitEndOf(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
}

// An lp that refuses a job may end before the program's next write (which then meets a closed
// pipe) or after it (the refusal shows at the end of the job); held at its start until told, it
// takes each order for certain. Either way the message is what lp said.
TEST_F(LpPrinterTest, ARefusalNamesWhatLpSaidWhetherLpEndedBeforeAWriteOrAfter) {
  struct Case {
    std::string name;
    std::string mode;
    bool endsBeforeTheNextWrite;
  };
  const std::vector<Case> cases = {
      {"refused unread, lp ended before the next write", "refuse", true},
      {"refused unread, lp ended after the last write", "refuse", false},
      {"refused after reading the job", "fail", false},
  };
  ASSERT_EQ(::mkfifo("log/go", 0600), 0);
  mode("held");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* old : {"refuse", "fail"}) fs::remove(fs::path("log") / old);
    mode(c.mode);
    LpPrinter printer;
    printer.line("FIRST");  // into the pipe while lp is held
    writeFile("log/go", "\n");
    std::string fault;
    if (c.endsBeforeTheNextWrite) {
      awaitEndOf(lpPid());
      fault = faultOf([&] { printer.line("SECOND"); });
      EXPECT_EQ(faultOf([&] { printer.endJob(); }), "<no fault>") << "the job is over";
    } else {
      fault = faultOf([&] { printer.endJob(); });
    }
    EXPECT_EQ(fault, "printer: lp failed: lp: Error - no default destination");
  }
}

// An lp that refuses before it has read a byte, ended at any moment of a job longer than a pipe
// holds: some write meets a closed pipe, and what lp said is in the message all the same.
TEST_F(LpPrinterTest, AnLpThatEndsWithoutReadingIsAFaultAtALineNamingWhatItSaid) {
  mode("refuse");
  LpPrinter printer;
  std::string fault = "<no fault>";
  const std::string text(100, 'L');
  for (int i = 0; i < 10000 && fault == "<no fault>"; ++i) {
    fault = faultOf([&] { printer.line(text); });
  }
  EXPECT_EQ(fault, "printer: lp failed: lp: Error - no default destination");
  EXPECT_EQ(faultOf([&] { printer.endJob(); }), "<no fault>");
}

TEST_F(LpPrinterTest, AnLpThatStopsReadingButRunsOnIsCancelledAtItsEndBoundWithWhatItSaid) {
  mode("closes");
  LpPrinter printer({10s, 300ms, 100ms});  // lp's start may be slow, its end is not waited for
  std::string fault = "<no fault>";
  const std::string text(100, 'L');
  for (int i = 0; i < 10000 && fault == "<no fault>"; ++i) {
    fault = faultOf([&] { printer.line(text); });
  }
  EXPECT_EQ(fault, "printer: lp stopped taking output: lp: no more");
  EXPECT_FALSE(alive(lpPid()));
  EXPECT_EQ(faultOf([&] { printer.endJob(); }), "<no fault>");
}

TEST_F(LpPrinterTest, ALongJobArrivesWholeWhileLpTalksOnStandardError) {
  mode("noisy");
  LpPrinter printer;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    std::string text = "LINE " + std::to_string(i) + std::string(70, '.');
    printer.line(text);
    expected += text + "\n";
  }
  printer.endJob();
  EXPECT_EQ(job(0), expected);
}

TEST_F(LpPrinterTest, MissingLpIsAFault) {
  fs::create_directory("empty");
  ::setenv("PATH", (dir_.path() / "empty").c_str(), 1);
  LpPrinter printer;
  EXPECT_EQ(faultOf([&] { printer.line("X"); }), "printer: cannot start lp: not found on PATH");
  EXPECT_EQ(faultOf([&] { printer.endJob(); }), "<no fault>");
}

TEST_F(LpPrinterTest, AbandonLeavesAJobOfWholeRecordsToLpAndCancelsACutOne) {
  mode("fail");
  {
    LpPrinter printer;
    printer.line("FIRST");
    printer.recordDone();
    printer.abandon();
    EXPECT_TRUE(pollUntil([&] { return job(0) == "FIRST\n"; }));
    const pid_t first = lpPid();
    printer.line("SECOND");
    printer.recordDone();
    printer.line("THIRD");
    // The second lp names itself before it reads its input; cancelled before that, the pid file
    // would still name the first one, which may not have ended yet.
    ASSERT_TRUE(pollUntil([&] {
      const pid_t pid = lpPid();
      return pid > 0 && pid != first;
    }));
  }
  EXPECT_EQ(job(1), "<missing>") << "a job cut inside a record is cancelled";
  EXPECT_FALSE(alive(lpPid())) << "the destructor cancelled lp, never throwing";
}

// Process `pid` is gone, not even a zombie: it ended and was collected (or never ran).
bool collected(pid_t pid) {
  return readFile("/proc/" + std::to_string(pid) + "/stat") == "<missing>";
}

TEST_F(LpPrinterTest, AnLpLeftAWholeJobIsCollectedOnceEndedAtThePrintersNextUse) {
  const std::vector<std::pair<std::string, std::function<void(LpPrinter&)>>> nextUses = {
      {"the end of a job never begun", [](LpPrinter& printer) { printer.endJob(); }},
      {"the next job",
       [](LpPrinter& printer) {
         printer.line("NEXT");
         printer.endJob();
       }},
      {"abandon again, on the way out", [](LpPrinter& printer) { printer.abandon(); }},
  };
  for (const auto& [use, next] : nextUses) {
    SCOPED_TRACE(use);
    LpPrinter printer;
    const int n = jobCount();
    printer.line("WHOLE");
    printer.recordDone();
    printer.abandon();
    ASSERT_TRUE(pollUntil([&] { return job(n) == "WHOLE\n"; }));
    const pid_t left = lpPid();
    ASSERT_TRUE(pollUntil([&] { return !alive(left); })) << "lp ends once it has its job";
    next(printer);
    EXPECT_TRUE(collected(left)) << "lp " << left << " stays a zombie";
  }
}

// This process ignores SIGCHLD for the life of the scope, as a program does that was started by
// a parent that ignored it (trap '' CHLD; exec keeps it): the kernel collects every child.
class ChildSignalIgnored {
 public:
  ChildSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGCHLD, &ignore, &old_);
  }
  ~ChildSignalIgnored() { ::sigaction(SIGCHLD, &old_, nullptr); }
  ChildSignalIgnored(const ChildSignalIgnored&) = delete;
  ChildSignalIgnored& operator=(const ChildSignalIgnored&) = delete;

 private:
  struct sigaction old_ {};
};

TEST_F(LpPrinterTest, AJobWhoseStatusTheKernelTookIsNeverTakenAsPrinted) {
  struct Case {
    std::string mode;
    std::string fault;
  };
  const std::string lost = "printer: lp failed: its exit status was lost: No child processes";
  const std::vector<Case> cases = {
      {"fail", "printer: lp failed: lp: Error - no default destination"},
      {"silentfail", lost},
      {"", lost},  // even one that printed: nothing says so
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    for (const char* old : {"fail", "silentfail"}) fs::remove(fs::path("log") / old);
    if (!c.mode.empty()) mode(c.mode);
    ChildSignalIgnored ignored;
    LpPrinter printer;
    printer.line("X");
    EXPECT_EQ(faultOf([&] { printer.endJob(); }), c.fault);
  }
}

TEST_F(LpPrinterTest, LpRunsInAProcessGroupOfItsOwn) {
  LpPrinter printer;
  printer.line("X");
  printer.endJob();
  const auto [pid, group] = lpIds();
  EXPECT_EQ(group, pid);
  EXPECT_NE(group, ::getpgrp());
}

TEST_F(LpPrinterTest, WhatLpSaidIsTakenWhenItEndsThoughAChildKeepsItsStandardErrorOpen) {
  mode("orphan");
  LpPrinter printer;
  printer.line("X");
  const auto start = Clock::now();
  EXPECT_EQ(faultOf([&] { printer.endJob(); }), "printer: lp failed: lp: Error - queue gone");
  EXPECT_LT(Clock::now() - start, 3s);
}

TEST_F(LpPrinterTest, AnLpThatTakesNoInputIsAFaultWithinItsBoundAndIsCancelled) {
  mode("stall");
  LpPrinter printer(kShortWaits);
  const auto start = Clock::now();
  std::string fault = "<no fault>";
  for (int i = 0; i < 100000 && fault == "<no fault>"; ++i) {
    fault = faultOf([&] { printer.line(std::string(1000, 'L')); });
  }
  EXPECT_EQ(fault, "printer: lp took no output for 300 ms; the job was cancelled");
  EXPECT_LT(Clock::now() - start, 3s);
  EXPECT_FALSE(alive(lpPid()));
}

TEST_F(LpPrinterTest, AnLpThatDoesNotEndIsAFaultWithinItsBoundAndIsCancelled) {
  mode("linger");
  LpPrinter printer(kShortWaits);
  printer.line("X");
  printer.recordDone();
  const auto start = Clock::now();
  EXPECT_EQ(faultOf([&] { printer.endJob(); }),
            "printer: lp did not end within 300 ms of the end of its job; the job was cancelled");
  EXPECT_LT(Clock::now() - start, 3s);
  EXPECT_FALSE(alive(lpPid()));
  EXPECT_EQ(job(0), "<missing>");
}

TEST_F(LpPrinterTest, ASignalEndsABlockedWriteAtOnceAndTheCutJobIsCancelled) {
  mode("stall");
  LpPrinter printer;  // the full bounds: only the signal can end the wait
  test::SignalSoon signal(200ms);
  const auto start = Clock::now();
  EXPECT_EQ(endedWith([&] {
              for (;;) printer.line(std::string(1000, 'L'));
            }),
            128 + SIGTERM);
  EXPECT_LT(Clock::now() - start, 2s);
  printer.abandon();
  EXPECT_FALSE(alive(lpPid()));
}

TEST_F(LpPrinterTest, ASignalEndsTheWaitForLpsEndAndTheWholeJobIsLeftToLp) {
  mode("linger");
  LpPrinter printer;
  printer.line("X");
  printer.recordDone();
  test::SignalSoon signal(200ms);
  const auto start = Clock::now();
  EXPECT_EQ(endedWith([&] { printer.endJob(); }), 128 + SIGTERM);
  printer.abandon();
  EXPECT_LT(Clock::now() - start, 2s);
  // A slow lp may not have named itself yet; it lingers long after.
  ASSERT_TRUE(pollUntil([&] { return lpPid() > 0; }));
  const pid_t lp = lpPid();
  EXPECT_TRUE(alive(lp)) << "lp goes on with the job";
  ::kill(lp, SIGKILL);
}

TEST(RecordingPrinterTest, KeepsJobsAndCanRefuseLines) {
  RecordingPrinter printer;
  printer.line("A");
  printer.line("B");
  printer.endJob();
  printer.endJob();
  printer.line("C");
  EXPECT_EQ(printer.jobs(), (std::vector<std::vector<std::string>>{{"A", "B"}}));
  EXPECT_EQ(printer.current(), std::vector<std::string>{"C"});
  EXPECT_EQ(printer.allLines(), (std::vector<std::string>{"A", "B", "C"}));
  printer.failing = true;
  EXPECT_THROW(printer.line("D"), Fault);
  EXPECT_EQ(printer.allLines().size(), 3u);
}

}  // namespace
}  // namespace quill
