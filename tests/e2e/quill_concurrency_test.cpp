// quill beside QXSTART on one answer file: records typed in a real terminal while quill removes
// and imports on the same file, every record kept and no line torn; and kill -9 at random
// moments of an import and of a rewrite, after which the file is always the before or the after.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "polling.h"
#include "steps.h"
#include "temp_dir.h"
#include "tmux_session.h"

namespace quill::e2e {
namespace {

namespace fs = std::filesystem;

// Starts the installed quill with `args`, its output to /dev/null; returns its process id.
pid_t startQuill(const std::vector<std::string>& args) {
  return test::spawnProgram(installed("quill").string(), args);
}

int runQuill(const std::vector<std::string>& args) { return test::waitForExit(startQuill(args)); }

// `n` records whose first answer is prefix + number.
std::string records(std::string_view prefix, int from, int n) {
  std::string out;
  for (int i = from; i < from + n; ++i) {
    out += std::string(prefix) + std::to_string(i) + ",ROME,31,CAT,,RED,RICE,GOLF,,OK\r\n";
  }
  return out;
}

// The lines of a file, each with its CR LF.
std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find('\n', at);
    lines.push_back(bytes.substr(at, end == std::string::npos ? end : end + 1 - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

TEST(QuillBesideQxstart, RecordsTypedWhileQuillRewritesAreAllKept) {
  TmuxSession session{installed("QX2")};
  const fs::path dir = session.workDir();
  test::writeFile(dir / "PETS", kFieldFileBytes);
  test::writeFile(dir / "PETS.ANS", records("OLD", 0, 2000));
  ASSERT_NO_FATAL_FAILURE(startAnswering(session, "PETS", "PETS.ANS"));

  // quill removes the old records one by one and imports new rows, all the while.
  std::atomic<bool> typing{true};
  std::vector<int> statuses;
  int imported = 0;
  int removed = 0;
  std::thread rewrites([&] {
    for (int round = 0; typing || round < 4; ++round) {
      statuses.push_back(runQuill({"remove", (dir / "PETS").string(), (dir / "PETS.ANS").string(),
                                   "--no-backup", "--where", "NAME=OLD" + std::to_string(round)}));
      ++removed;
      const fs::path rows = dir / ("rows" + std::to_string(round));
      test::writeFile(rows, "IMP" + std::to_string(round) + ",x\n");
      statuses.push_back(runQuill({"import", "--no-header", (dir / "PETS").string(),
                                   (dir / "PETS.ANS").string(), rows.string()}));
      ++imported;
    }
  });
  // Each record typed ahead in one burst, its ten answers and the N that keeps it, and waited
  // for in the file before the next: QXSTART takes typed-ahead keys as typed one by one, and the
  // screens on the way are other tests' business.
  // (A record that never shows ends the typing; the rewrites are let end before the test does.)
  const int typed = 12;
  for (int i = 0; i < typed; ++i) {
    const std::string name = "NEW" + std::to_string(i);
    session.sendText(name + "\rT\r1\rP\r\rH\rF\rS\rC\rN\rN\r");
    const std::string line = "\n" + name + ",T,1,P,,H,F,S,C,N\r\n";
    const bool written = test::pollUntil(
        [&] { return test::readFile(dir / "PETS.ANS").find(line) != std::string::npos; });
    EXPECT_TRUE(written) << name << " never reached the file";
    if (!written) break;
  }
  typing = false;
  rewrites.join();
  ASSERT_NO_FATAL_FAILURE(expectRecordScreen(session));
  EXPECT_TRUE(std::all_of(statuses.begin(), statuses.end(), [](int s) { return s == 0; }));

  const std::vector<std::string> lines = linesOf(test::readFile(dir / "PETS.ANS"));
  for (const std::string& line : lines) {
    ASSERT_TRUE(line.ends_with("\r\n")) << line;
    ASSERT_EQ(std::count(line.begin(), line.end(), ','), 9) << line;
  }
  const auto count = [&](const std::string& start) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.starts_with(start + ","); });
  };
  for (int i = 0; i < typed; ++i) EXPECT_EQ(count("NEW" + std::to_string(i)), 1) << i;
  for (int i = 0; i < imported; ++i) EXPECT_EQ(count("IMP" + std::to_string(i)), 1) << i;
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(count("OLD" + std::to_string(i)), i < removed ? 0 : 1);
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(typed + imported + 2000 - removed));
}

// Waits until the program in the pane has taken every key typed and keeps waking with nothing
// to read: its wait for the lock, which looks again every few milliseconds, where a key wait
// sleeps until a key comes.
::testing::AssertionResult waitsForTheLock(const TmuxSession& session) {
  const int pane = ::open(session.format("#{pane_tty}").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pane < 0) return ::testing::AssertionFailure() << "cannot open the pane's tty";
  long first = -1;
  const bool waits = test::pollUntil([&] {
    int unread = -1;
    if (::ioctl(pane, FIONREAD, &unread) != 0 || unread != 0) {
      first = -1;
      return false;
    }
    const long now = test::wakeUps(session.panePid());
    if (first < 0) first = now;
    return now >= first + 5;
  });
  ::close(pane);
  if (waits) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the program never waited for the lock";
}

TEST(QuillBesideQxstart, AnAppendWaitsForTheLockAndASignalStillEndsTheWait) {
  TmuxSession session{installed("QX2")};
  const fs::path dir = session.workDir();
  test::writeFile(dir / "PETS", kFieldFileBytes);
  test::writeFile(dir / "PETS.ANS", "");
  ASSERT_NO_FATAL_FAILURE(startAnswering(session, "PETS", "PETS.ANS"));
  const Ten first = {"A", "T", "1", "P", "", "H", "F", "S", "C", "N"};
  const std::string firstLine = "A,T,1,P,,H,F,S,C,N\r\n";

  // A lock held elsewhere: the record waits for it, however long, and then goes in.
  int lock = ::open((dir / "PETS.ANS").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  ASSERT_NO_FATAL_FAILURE(typeRecord(session, kFields, first));
  session.typeLine("N");
  ASSERT_TRUE(waitsForTheLock(session));
  EXPECT_EQ(test::readFile(dir / "PETS.ANS"), "");
  ::close(lock);
  ASSERT_NO_FATAL_FAILURE(expectRecordScreen(session));
  EXPECT_EQ(test::readFile(dir / "PETS.ANS"), firstLine);

  // A signal during the wait ends the program as at a key wait; the waiting record is not written.
  lock = ::open((dir / "PETS.ANS").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  ASSERT_NO_FATAL_FAILURE(typeRecord(session, kFields, first));
  session.typeLine("N");
  ASSERT_TRUE(waitsForTheLock(session));
  ASSERT_EQ(::kill(session.panePid(), SIGTERM), 0);
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitStatus(), 128 + SIGTERM);
  ::close(lock);
  EXPECT_EQ(test::readFile(dir / "PETS.ANS"), firstLine);
}

struct KillCase {
  const char* name;
  std::vector<std::string> args;  // after the field file and the answer file
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class QuillKilled : public ::testing::TestWithParam<KillCase> {};

TEST_P(QuillKilled, TheAnswerFileIsAlwaysTheBeforeOrTheAfter) {
  const fs::path dir = fs::temp_directory_path() / ("quill-kill-" + std::to_string(getpid()));
  fs::create_directories(dir);
  test::writeFile(dir / "F", kFieldFileBytes);
  const std::string before = records("R", 0, 200000);
  std::string rows;
  for (int i = 0; i < 50000; ++i) rows += "N" + std::to_string(i) + ",x,y\n";
  test::writeFile(dir / "rows", rows);
  std::vector<std::string> args = {(dir / "F").string(), (dir / "A").string()};
  args.insert(args.begin(), GetParam().args.front());
  args.insert(args.end(), GetParam().args.begin() + 1, GetParam().args.end());
  std::replace(args.begin(), args.end(), std::string("ROWS"), (dir / "rows").string());

  // The after, and how long the whole command takes at its fastest, so that most of the kills
  // below land while it runs however loaded the machine is.
  auto took = std::chrono::steady_clock::duration::max();
  for (int run = 0; run < 3; ++run) {
    test::writeFile(dir / "A", before);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(runQuill(args), 0);
    took = std::min(took, std::chrono::steady_clock::now() - start);
  }
  const std::string after = test::readFile(dir / "A");
  ASSERT_NE(after, before);

  std::mt19937 random(12);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
  std::uniform_int_distribution<long long> moment(0, micros + micros / 4);
  // Rounds until a dozen kills have landed while quill ran (a kill after its end proves nothing).
  int killed = 0;
  for (int round = 0; round < 90 && killed < 12; ++round) {
    test::writeFile(dir / "A", before);
    const pid_t pid = startQuill(args);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(pid, SIGKILL);
    killed += test::waitForExit(pid) == 128 + SIGKILL ? 1 : 0;
    const std::string now = test::readFile(dir / "A");
    ASSERT_TRUE(now == before || now == after)
        << "round " << round << ": " << now.size() << " bytes";
  }
  EXPECT_GE(killed, 12);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Commands, QuillKilled,
                         ::testing::Values(KillCase{"Import", {"import", "--no-header", "ROWS"}},
                                           KillCase{"Remove",
                                                    {"remove", "--where", "3=31", "--no-backup"}},
                                           KillCase{"Edit", {"edit", "150000", "1=X"}}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quill::e2e
