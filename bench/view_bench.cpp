// view_bench: quill view on a warm answer file of 1,000,000 records (about 86 MB) in a
// pseudo-terminal of 80 x 25: start to the first full screen, End from a fresh start, a search
// to a match 500,000 records away, a filter and a sort over every record, ESC into a sort (also
// 0.3 s into a sort of 2,000,000 records), the bytes of one key's echo in the line editor,
// wake-ups while idle, and memory; beside QXFIND's
// start-up (the screens' own), less on the same file, the floor of a program linked as quill is
// (linked_floor_painter), VisiData (vd, where installed) opening it as CSV, and an earlier quill
// binary (an argument, where given), each run the same way in turn in the same run.
//
// Method: a figure is the time from the fork (start) or the last typed byte (keys) to the read
// that brought the text that only a finished screen holds; medians of several runs.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "answer_files.h"
#include "pty_session.h"
#include "terminal_model.h"

namespace {

using bench::Burst;
using bench::Clock;
using bench::PtySession;
using std::chrono::milliseconds;

constexpr int kRecords = 1000000;
// The file of the ESC 0.3 s into a sort: twice as many records.
constexpr int kStopRecords = 2000000;
constexpr milliseconds kStopAfter{300};
constexpr int kNeedleAt = 500001;  // the record (1-based) whose answer 3 is the needle
constexpr int kRuns = 7;
// --start-only: the first screens alone, this many times each.
constexpr int kStartRuns = 41;
constexpr milliseconds kQuiet{150};

std::string gFolder;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The value a quarter (q 1) or three quarters (q 3) of the way through the sorted values.
double quartile(std::vector<double> v, int q) {
  std::sort(v.begin(), v.end());
  return v[(v.size() - 1) * static_cast<std::size_t>(q) / 4];
}

// The text of a row of the model, ASCII as itself and anything else as '?'.
std::string rowText(const quill::test::TerminalModel& model, int row) {
  std::string text;
  for (int c = 1; c <= quill::test::TerminalModel::kCols; ++c) {
    const char32_t ch = model.at(row, c).ch;
    text += ch < 0x80 ? static_cast<char>(ch) : '?';
  }
  return text;
}

// Reads bursts until `text` has come, up to 20 s, and returns the time of the read that brought
// it: with `model`, when the model's status row (row 25) shows it (a paint sends only the cells
// that change); without, when the bytes after the first `from` hold it.
Clock::time_point until(PtySession& session, const std::string& text, std::string& all,
                        std::size_t from = 0, quill::test::TerminalModel* model = nullptr,
                        milliseconds quiet = milliseconds(30),
                        std::chrono::seconds limit = std::chrono::seconds(20),
                        bool required = true) {
  // Shown already.
  if (model != nullptr && rowText(*model, 25).find(text) != std::string::npos) return Clock::now();
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    const std::size_t base = all.size();
    const Burst burst = session.readBurst(quiet, milliseconds(2000));
    all += burst.bytes;
    // Every byte of the burst goes into the model, also after the read that showed the text.
    std::size_t fed = 0;
    std::optional<Clock::time_point> found;
    for (const auto& [readEnd, when] : burst.reads) {
      if (model != nullptr) {
        model->feed(std::string_view(burst.bytes).substr(fed, readEnd - fed));
        fed = readEnd;
        if (!found && rowText(*model, 25).find(text) != std::string::npos) found = when;
      } else {
        const std::size_t at = all.find(text, from);
        if (!found && at != std::string::npos && base + readEnd >= at + text.size()) found = when;
      }
    }
    if (found) return *found;
  }
  if (!required) return Clock::time_point{};
  std::fprintf(stderr, "view_bench: \"%s\" never came\n", text.c_str());
  std::exit(2);
}

long long statusValue(pid_t pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key));
  }
  return -1;
}

std::vector<std::string> viewArgv(const std::string& quill, const char* answers = "ANS") {
  return {quill, "view", gFolder + "/PETS", gFolder + "/" + answers};
}

// The figures of one quill binary.
struct ViewFigures {
  std::vector<double> start, end, search, filter, sort, stop, echo, sortPeak, endMemory;
  // ESC 0.3 s into a sort of kStopRecords: to "sort stopped", and to a key's answer after it.
  std::vector<double> bigStop, bigAnswer;
  long long idleWakes = -1;
  int endWasWarm = 0;
  int stopped = 0;
  int bigStopped = 0;
};

// The view started and its first screen read; the time of that screen.
// The view's first screen read as soon as it is there (a gap of 1 ms ends a read), so that a key
// typed next comes before the index is built.
double startView(PtySession& session, std::string& all, quill::test::TerminalModel& model) {
  const auto shown = until(session, "record 1 of", all, 0, &model, milliseconds(1));
  return ms(shown - session.started());
}

// Waits until the background indexing has found every line.
void waitIndexed(PtySession& session, std::string& all, quill::test::TerminalModel& model) {
  until(session, "record 1 of " + std::to_string(kRecords) + " ", all, 0, &model);
  session.readBurst(kQuiet, milliseconds(300));
}

// Where `name` is on PATH, its path; else empty.
std::string onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string folder = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    const std::string candidate = folder + "/" + name;
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  gFolder = bench::makeFolder("quill-view-bench");
  std::atexit([] { bench::removeFolder(gFolder); });
  {
    std::ofstream fields(gFolder + "/PETS", std::ios::binary);
    fields << "NAME\r\nTOWN\r\nAGE\r\nPET\r\n\r\nHAIR\r\nFOOD\r\nSPORT\r\nCAR\r\nNOTE\r\n";
  }
  // Answer 3 of record kNeedleAt is "#NEEDLE#", which no other answer holds (the letters are
  // random, six in a row matching NEEDLE is left to chance: one in 26^6 per place).
  const std::size_t bytes = bench::writeLookUpFile(
      gFolder + "/ANS", kRecords, [](int r) { return r + 1 == kNeedleAt; }, "#NEEDLE#", false);
  std::printf("quill view on %d records (%.1f MB), 80 x 25, TERM=xterm-256color, medians of %d\n",
              kRecords, bytes / 1e6, kRuns);

  std::vector<double> qxfind, less, lessEnd, floor;
  // This build's quill, and an earlier one's where given, each run in turn in the same run.
  std::vector<std::string> binaries{QUILL_BENCH_QUILL};
  // --stop-only: only ESC 0.3 s into the sort of 2,000,000 records (an earlier binary's other
  // keys may differ). --start-only: only the first screens (less's, QXFIND's, each quill's),
  // kStartRuns times in turn, for figures that vary less between runs. --old-keys: the earlier
  // binary has the keys from before they were one table (F shows every record again, ESC
  // leaves).
  bool stopOnly = false;
  bool startOnly = false;
  bool oldKeys = false;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--stop-only") {
      stopOnly = true;
    } else if (arg == "--start-only") {
      startOnly = true;
    } else if (arg == "--old-keys") {
      oldKeys = true;
    } else {
      binaries.push_back(arg);
    }
  }
  std::vector<ViewFigures> figures(binaries.size());
  if (startOnly) {
    for (int run = 0; run < kStartRuns; ++run) {
      {
        PtySession s({QUILL_BENCH_QXFIND}, "xterm-256color", gFolder);
        std::string all;
        qxfind.push_back(ms(until(s, "NAME OF FIELD FILE?", all) - s.started()));
      }
      {
        PtySession s({"/usr/bin/less", gFolder + "/ANS"}, "xterm-256color", gFolder);
        std::string all;
        less.push_back(ms(until(s, "ANS", all) - s.started()));
        s.type("q");
      }
      {
        PtySession s({QUILL_BENCH_FLOOR}, "xterm-256color", gFolder);
        std::string all;
        quill::test::TerminalModel model(true);
        floor.push_back(startView(s, all, model));
      }
      for (std::size_t b = 0; b < binaries.size(); ++b) {
        PtySession s(viewArgv(binaries[b]), "xterm-256color", gFolder);
        std::string all;
        quill::test::TerminalModel model(true);
        figures[b].start.push_back(startView(s, all, model));
        s.type("q");
      }
    }
    std::printf(
        "  first screens, medians of %d (a quarter and three quarters of the way in brackets):\n",
        kStartRuns);
    const auto line = [](const std::string& what, const std::vector<double>& v, double versus) {
      std::printf("    %-36s %8.2f ms  (%.2f .. %.2f)", what.c_str(), median(v), quartile(v, 1),
                  quartile(v, 3));
      if (versus > 0) std::printf("   / less %.2f", median(v) / versus);
      std::printf("\n");
    };
    line("QXFIND", qxfind, 0);
    line("less", less, 0);
    line("linked as quill, one write (floor)", floor, median(less));
    for (std::size_t b = 0; b < binaries.size(); ++b) {
      line(b == 0 ? "this quill view" : "earlier quill view " + binaries[b], figures[b].start,
           median(less));
    }
    return 0;
  }
  for (int run = 0; run < (stopOnly ? 0 : kRuns); ++run) {
    {
      PtySession s({QUILL_BENCH_QXFIND}, "xterm-256color", gFolder);
      std::string all;
      qxfind.push_back(ms(until(s, "NAME OF FIELD FILE?", all) - s.started()));
    }
    {
      PtySession s({"/usr/bin/less", gFolder + "/ANS"}, "xterm-256color", gFolder);
      std::string all;
      less.push_back(ms(until(s, "ANS", all) - s.started()));
      s.readBurst(kQuiet, milliseconds(500));
      const auto typed = Clock::now();
      s.type("G");
      const std::size_t from = all.size();
      // The last record's answers end the file: its line shows at the bottom.
      lessEnd.push_back(ms(until(s, "(END)", all, from) - typed));
      s.type("q");
    }
    {
      PtySession s({QUILL_BENCH_FLOOR}, "xterm-256color", gFolder);
      std::string all;
      quill::test::TerminalModel model(true);
      floor.push_back(startView(s, all, model));
    }
    for (std::size_t b = 0; b < binaries.size(); ++b) {
      ViewFigures& f = figures[b];
      {
        // Start, then End at once: the index is not built yet.
        PtySession s(viewArgv(binaries[b]), "xterm-256color", gFolder);
        std::string all;
        quill::test::TerminalModel model(true);
        f.start.push_back(startView(s, all, model));
        const auto typed = Clock::now();
        s.type("G");
        f.end.push_back(ms(until(s, "record 1000000 of 1000000", all, 0, &model) - typed));
        // Whether the index was still being built when End came.
        if (all.find("record 1 of 1000000 ") != std::string::npos) f.endWasWarm++;
        s.readBurst(kQuiet, milliseconds(300));
        f.endMemory.push_back(static_cast<double>(statusValue(s.pid(), "VmRSS:")) * 1024.0 /
                              kRecords);
        s.type("q");
      }
      PtySession s(viewArgv(binaries[b]), "xterm-256color", gFolder);
      std::string all;
      quill::test::TerminalModel model(true);
      startView(s, all, model);
      waitIndexed(s, all, model);
      if (run == 0) {
        // Idle: wake-ups over three seconds with nothing to do.
        const long long before = bench::contextSwitches(s.pid());
        std::this_thread::sleep_for(std::chrono::seconds(3));
        f.idleWakes = bench::contextSwitches(s.pid()) - before;
      }
      // One key in the line editor: the bytes of its echo.
      s.type("/");
      const Burst key = s.readBurst(kQuiet, milliseconds(500));
      model.feed(key.bytes);
      s.type("#");
      const Burst echoed = s.readBurst(kQuiet, milliseconds(500));
      model.feed(echoed.bytes);
      f.echo.push_back(static_cast<double>(echoed.bytes.size()));
      auto typed = Clock::now();
      s.type("NEEDLE#\r");
      f.search.push_back(ms(until(s, "record 500001 of", all, 0, &model) - typed));
      model.feed(s.readBurst(kQuiet, milliseconds(300)).bytes);

      typed = Clock::now();
      s.type("f3~needle\r");
      f.filter.push_back(ms(until(s, "filtered: 1 of", all, 0, &model) - typed));
      model.feed(s.readBurst(kQuiet, milliseconds(300)).bytes);
      // Every record again: an empty f (an earlier view of the old keys: F, and its f opened
      // holding the last).
      s.type(b > 0 && oldKeys ? "F" : "f\r");
      model.feed(s.readBurst(kQuiet, milliseconds(500)).bytes);

      typed = Clock::now();
      s.type("\t\ts");
      f.sort.push_back(ms(until(s, "sort: AGE", all, 0, &model) - typed));
      f.sortPeak.push_back(static_cast<double>(statusValue(s.pid(), "VmHWM:")) / 1024.0);
      model.feed(s.readBurst(kQuiet, milliseconds(300)).bytes);

      // A sort the other way, ESC 0.1 s into it (about half way): the time from ESC to the status
      // row saying the sort stopped (the wait that tells ESC from a key's sequence included), where
      // the sort had not ended first. (An earlier view of the old keys left on ESC.)
      if (b > 0 && oldKeys) {
        s.type("q");
        continue;
      }
      s.type("S");
      std::this_thread::sleep_for(milliseconds(100));
      typed = Clock::now();
      s.type("\x1b");
      const auto stopped = until(s, "sort stopped", all, 0, &model, milliseconds(30),
                                 std::chrono::seconds(3), false);
      if (stopped != Clock::time_point{}) {
        f.stop.push_back(ms(stopped - typed));
        f.stopped++;
      }
      s.type("q");
    }
  }
  // ESC 0.3 s into a sort of twice as many records (a falling sort by AGE): the time from ESC to
  // the status row saying the sort stopped, and from a j typed at once after ESC to its answer
  // (the cursor on record 2, the table unsorted), where the sort had not ended first.
  bench::writeLookUpFile(
      gFolder + "/ANS2", kStopRecords, [](int) { return false; }, "#NEEDLE#", false);
  const std::string stopTotal = " of " + std::to_string(kStopRecords) + " ";
  for (int run = 0; run < kRuns; ++run) {
    for (std::size_t b = 0; b < binaries.size(); ++b) {
      ViewFigures& f = figures[b];
      PtySession s(viewArgv(binaries[b], "ANS2"), "xterm-256color", gFolder);
      std::string all;
      quill::test::TerminalModel model(true);
      startView(s, all, model);
      until(s, "record 1" + stopTotal, all, 0, &model);
      model.feed(s.readBurst(kQuiet, milliseconds(300)).bytes);
      s.type("\t\tS");
      std::this_thread::sleep_for(kStopAfter);
      auto typed = Clock::now();
      s.type("\x1b");
      const auto stopped = until(s, "sort stopped", all, 0, &model, milliseconds(30),
                                 std::chrono::seconds(5), false);
      if (stopped != Clock::time_point{}) {
        f.bigStop.push_back(ms(stopped - typed));
        f.bigStopped++;
        model.feed(s.readBurst(kQuiet, milliseconds(300)).bytes);
        typed = Clock::now();
        s.type("j");
        f.bigAnswer.push_back(ms(until(s, "record 2" + stopTotal, all, 0, &model) - typed));
      }
      s.type("q");
    }
  }
  // VisiData, once: it reads the whole file before it has every row, seconds for this one.
  double vdFirst = -1;
  double vdLoaded = -1;
  double vdMemory = -1;
  if (const std::string vd = onPath("vd"); !vd.empty() && !stopOnly) {
    const std::string csv = gFolder + "/ANS.csv";
    if (::symlink((gFolder + "/ANS").c_str(), csv.c_str()) == 0) {
      PtySession s({vd, "--header=0", csv}, "xterm-256color", gFolder);
      std::string all;
      quill::test::TerminalModel model(true);
      vdFirst = ms(until(s, " rows", all, 0, &model) - s.started());
      vdLoaded = ms(until(s, std::to_string(kRecords) + " rows", all, 0, &model, milliseconds(30),
                          std::chrono::seconds(300)) -
                    s.started());
      vdMemory = static_cast<double>(statusValue(s.pid(), "VmRSS:")) * 1024.0 / kRecords;
      s.type("gq");
    }
  }
  const auto printStop = [&](const ViewFigures& f) {
    if (f.bigStop.empty()) return;
    std::printf(
        "  ESC 0.3 s into S on 2,000,000: stopped  %8.2f ms   (target <= 100), stopped in %d "
        "of %d; j after it answered in %.2f ms\n",
        median(f.bigStop), f.bigStopped, kRuns, median(f.bigAnswer));
  };
  if (stopOnly) {
    for (std::size_t b = 0; b < binaries.size(); ++b) {
      std::printf("  %s:\n", b == 0 ? "this quill" : ("earlier quill " + binaries[b]).c_str());
      printStop(figures[b]);
    }
    return 0;
  }
  std::printf("    QXFIND to its first screen            %8.2f ms\n", median(qxfind));
  std::printf("    less to its first screen              %8.2f ms\n", median(less));
  std::printf("    less G to its end                     %8.2f ms\n", median(lessEnd));
  std::printf("    linked as quill, one write (floor)    %8.2f ms   / less %.2f\n", median(floor),
              median(floor) / median(less));
  if (vdFirst >= 0) {
    std::printf(
        "    VisiData (vd) on it as CSV: first screen %.2f ms, every row (End can reach the last) "
        "%.0f ms, %.0f bytes a record\n",
        vdFirst, vdLoaded, vdMemory);
  } else {
    std::printf("    VisiData (vd) is not installed: no figure beside it\n");
  }
  for (std::size_t b = 0; b < binaries.size(); ++b) {
    const ViewFigures& f = figures[b];
    std::printf("  %s:\n", b == 0 ? "this quill" : ("earlier quill " + binaries[b]).c_str());
    std::printf(
        "  start to the first full screen          %8.2f ms   view / less %.2f (target <= 1.1)\n",
        median(f.start), median(f.start) / median(less));
    std::printf(
        "  End from a fresh start                  %8.2f ms   view / less G %.2f (target <= 1.5)\n",
        median(f.end), median(f.end) / median(lessEnd));
    std::printf("    runs where the index was done before End: %d of %d\n", f.endWasWarm, kRuns);
    std::printf("  / to a match 500,000 records away       %8.2f ms   (target <= 100)\n",
                median(f.search));
    std::printf("  f ~TEXT on one field, every record      %8.2f ms   (target <= 150)\n",
                median(f.filter));
    std::printf(
        "  s by one field                          %8.2f ms   (target <= 1500), peak %.0f MB "
        "(target <= 100)\n",
        median(f.sort), median(f.sortPeak));
    if (!f.stop.empty()) {
      std::printf(
          "  ESC 0.1 s into S: said stopped          %8.2f ms   (target <= 100), stopped in %d "
          "of %d\n",
          median(f.stop), f.stopped, kRuns);
    }
    printStop(f);
    std::printf("  one key's echo in the line editor       %8.0f bytes (target <= 16)\n",
                median(f.echo));
    std::printf("  wake-ups over 3 s idle                  %8lld       (target 0)\n", f.idleWakes);
    std::printf("  memory after End                        %8.1f bytes a record (target <= 24)\n",
                median(f.endMemory));
  }
  return 0;
}
