// terminal_bench: what the programs cost at the terminal, each figure beside the minimal painter
// (bench/minimal_painter.c) run the same way in the same run: start-up to the first full screen,
// bytes of the menu's first paint and of one typed character, the screen after a hand-over and
// the bytes of the menu's paint over the picture a hand-over left, CPU while waiting for a key;
// the cost of the locale query at start-up.
//
// Method: every program runs on its own pseudo-terminal of 80 x 25 with TERM set. Its first
// screen is the first burst of output: all bytes up to the first gap of 150 ms without output;
// the start-up time runs from just before the fork to the last byte of that burst (the gap is not
// counted), and the burst must hold the last text of that screen. Times are medians of many runs,
// the programs taking turns.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "pty_session.h"

namespace {

using bench::Burst;
using bench::Clock;
using bench::PtySession;
using std::chrono::milliseconds;

constexpr milliseconds kQuiet{150};
constexpr milliseconds kLimit{5000};
constexpr int kStartRuns = 61;
constexpr int kHandOverRuns = 11;
constexpr int kWaitSeconds = 5;

struct Program {
  const char* name;
  std::vector<std::string> argv;
  const char* lastText;  // a text of the first screen that only a complete paint holds
};

const Program kQx2{"QX2", {QUILL_BENCH_QX2}, " will Quit"};
const Program kQxcon{"QXCON", {QUILL_BENCH_QXCON}, "(Y/N (CAPS ONLY))?"};
const Program kQxstart{"QXSTART", {QUILL_BENCH_QXSTART}, "NAME OF FIELD FILE?"};
const Program kQxfind{"QXFIND", {QUILL_BENCH_QXFIND}, "NAME OF FIELD FILE?"};
const Program kMinimalBce{
    "minimal painter (erases runs)", {QUILL_BENCH_MINIMAL, "bce"}, " will Quit"};
const Program kMinimalPlain{
    "minimal painter (every cell)", {QUILL_BENCH_MINIMAL, "plain"}, " will Quit"};

std::string gFolder;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The bytes as C escapes, for showing what went to the terminal.
std::string shown(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Starts the program and reads its first screen; exits the benchmark when it is not complete.
Burst firstScreen(PtySession& session, const Program& program) {
  Burst burst = session.readBurst(kQuiet, kLimit);
  if (burst.bytes.find(program.lastText) == std::string::npos) {
    std::fprintf(stderr, "%s: the first burst (%zu bytes) is not a full screen: %s\n", program.name,
                 burst.bytes.size(), shown(burst.bytes.substr(0, 200)).c_str());
    std::exit(2);
  }
  return burst;
}

void startUp() {
  const std::vector<const Program*> programs = {&kMinimalBce, &kQx2, &kQxcon, &kQxstart, &kQxfind};
  std::vector<std::vector<double>> times(programs.size());
  // QX2 in the C locale, which the C library does not load from a file: the difference to QX2
  // in C.UTF-8 is what asking the C library for the locale's codeset costs.
  std::vector<double> cLocale;
  for (int run = 0; run < kStartRuns; ++run) {
    for (std::size_t i = 0; i < programs.size(); ++i) {
      PtySession session(programs[i]->argv, "xterm-256color", gFolder);
      const Burst burst = firstScreen(session, *programs[i]);
      times[i].push_back(ms(burst.lastByte - session.started()));
    }
    PtySession session(kQx2.argv, "xterm-256color", gFolder, "C");
    const Burst burst = firstScreen(session, kQx2);
    cLocale.push_back(ms(burst.lastByte - session.started()));
  }
  const double reference = median(times[0]);
  std::printf("Start-up to the first full screen, TERM=xterm-256color, median of %d runs\n",
              kStartRuns);
  std::printf("  reference: %-32s %7.3f ms\n", programs[0]->name, reference);
  for (std::size_t i = 1; i < programs.size(); ++i) {
    const double t = median(times[i]);
    std::printf("  %-43s %7.3f ms   ratio %.2f   (target <= 1.2)\n", programs[i]->name, t,
                t / reference);
  }
  const double c = median(cLocale);
  std::printf("  %-43s %7.3f ms   the locale query in C.UTF-8: %+.3f ms\n", "QX2 with LANG=C", c,
              median(times[1]) - c);
}

std::size_t firstPaintBytes(const Program& program, const char* term) {
  PtySession session(program.argv, term, gFolder);
  return firstScreen(session, program).bytes.size();
}

void firstPaint() {
  std::printf("Bytes written for the menu's first screen (mode set-up and paint), on 80 x 25\n");
  struct Case {
    const char* term;
    const Program* reference;
    const char* target;
  };
  for (const Case& c : {Case{"xterm-256color", &kMinimalBce, "1.2"},
                        Case{"tmux-256color", &kMinimalPlain, "1.2"}}) {
    const std::size_t ref = firstPaintBytes(*c.reference, c.term);
    const std::size_t qx2 = firstPaintBytes(kQx2, c.term);
    std::printf("  %-15s QX2 %5zu B   reference: %-29s %5zu B   ratio %.2f   (target <= %s)\n",
                c.term, qx2, c.reference->name, ref, static_cast<double>(qx2) / ref, c.target);
  }
}

// The bytes written in answer to `key`, typed after the keys `before` have been answered.
std::string answerTo(const Program& program, const char* term,
                     const std::vector<std::string>& before, const std::string& key) {
  PtySession session(program.argv, term, gFolder);
  firstScreen(session, program);
  for (const std::string& k : before) {
    session.type(k);
    session.readBurst(kQuiet, kLimit);
  }
  session.type(key);
  return session.readBurst(kQuiet, milliseconds(1000)).bytes;
}

void typedCharacter() {
  std::printf("Bytes written for one typed character (x), target <= 4\n");
  for (const char* term : {"xterm-256color", "tmux-256color"}) {
    const std::string ref = answerTo(kMinimalPlain, term, {}, "x");
    const std::string del = answerTo(kQx2, term, {"D"}, "x");
    const std::string con = answerTo(kQxcon, term, {}, "x");
    std::printf("  %-15s reference: minimal painter %zu B \"%s\"\n", term, ref.size(),
                shown(ref).c_str());
    std::printf("  %-15s QX2 delete dialogue        %zu B \"%s\"   ratio %.2f\n", term, del.size(),
                shown(del).c_str(), static_cast<double>(del.size()) / ref.size());
    std::printf("  %-15s QXCON welcome question     %zu B \"%s\"   ratio %.2f\n", term, con.size(),
                shown(con).c_str(), static_cast<double>(con.size()) / ref.size());
  }
}

// A hand-over, QX2 to QXCON after the key C: QX2 leaves the terminal set up ("\e[0m\e[?7h\e[?25h"
// ends its last write), and QXCON's screen follows. Its bytes should come in one write (so in one
// read, unless the reader is slow), with no screen switch, which would clear the picture.
void handOver() {
  const std::string kept = "\x1b[0m\x1b[?7h\x1b[?25h";
  std::vector<double> spans;
  int switches = 0;
  int maxReads = 0;
  for (int run = 0; run < kHandOverRuns; ++run) {
    PtySession session({gFolder + "/bin/QX2"}, "xterm-256color", gFolder);
    firstScreen(session, kQx2);
    session.type("C");
    session.readBurst(kQuiet, kLimit);  // the loading label; the pause follows
    const Burst burst = session.readBurst(kQuiet, kLimit);
    const std::size_t start = burst.bytes.find(kept);
    if (start == std::string::npos || burst.bytes.find(kQxcon.lastText) == std::string::npos) {
      std::fprintf(stderr, "hand-over: no QXCON screen after QX2: %s\n",
                   shown(burst.bytes.substr(0, 200)).c_str());
      std::exit(2);
    }
    const std::size_t screen = start + kept.size();
    if (burst.bytes.find("\x1b[?1049h", screen) != std::string::npos) ++switches;
    // The reads that carry the screen's bytes, and the time from the first to the last.
    Clock::time_point first{};
    int reads = 0;
    for (const auto& [end, at] : burst.reads) {
      if (end <= screen) continue;
      if (reads++ == 0) first = at;
    }
    maxReads = std::max(maxReads, reads);
    spans.push_back(ms(burst.lastByte - first));
  }
  std::printf("QXCON's screen after the hand-over from QX2, %d runs, target one write\n",
              kHandOverRuns);
  std::printf(
      "  reads carrying it: at most %d   first to last byte: median %.3f ms   "
      "screen switches: %d\n",
      maxReads, median(spans), switches);
}

// The hand-over back to the menu, QXCON to QX2 after N at its question: QX2 paints every cell
// over the picture QXCON left, with no erase of the window first (which some terminals show as a
// frame of its own). Its bytes beside the minimal painter's first screen of the menu.
void handOverPaint() {
  const std::string kept = "\x1b[0m\x1b[?7h\x1b[?25h";
  const std::size_t reference = firstPaintBytes(kMinimalBce, "xterm-256color");
  PtySession session({gFolder + "/bin/QX2"}, "xterm-256color", gFolder);
  firstScreen(session, kQx2);
  session.type("C");
  std::string bytes;
  const auto deadline = Clock::now() + kLimit;
  while (bytes.find(kQxcon.lastText) == std::string::npos && Clock::now() < deadline) {
    bytes += session.readBurst(kQuiet, kLimit).bytes;
  }
  session.type("N\r");
  bytes.clear();
  while (bytes.find(kQx2.lastText) == std::string::npos && Clock::now() < deadline + kLimit) {
    bytes += session.readBurst(kQuiet, kLimit).bytes;
  }
  const std::size_t menu = bytes.find(kQx2.lastText);
  const std::size_t start = menu == std::string::npos ? menu : bytes.rfind(kept, menu);
  if (start == std::string::npos) {
    std::fprintf(stderr, "hand-over paint: no menu after QXCON: %s\n",
                 shown(bytes.substr(0, 200)).c_str());
    std::exit(2);
  }
  const std::string paint = bytes.substr(start + kept.size());
  const bool erased = paint.find("\x1b[2J") != std::string::npos;
  std::printf("The menu's screen after the hand-over from QXCON, TERM=xterm-256color, 80 x 25\n");
  std::printf(
      "  QX2 %5zu B   reference: %-29s %5zu B   ratio %.2f   (target <= 1.2)   "
      "window erased first: %s\n",
      paint.size(), kMinimalBce.name, reference, static_cast<double>(paint.size()) / reference,
      erased ? "yes" : "no");
}

void keyWait() {
  PtySession qx2(kQx2.argv, "xterm-256color", gFolder);
  PtySession ref(kMinimalBce.argv, "xterm-256color", gFolder);
  firstScreen(qx2, kQx2);
  firstScreen(ref, kMinimalBce);
  const long long qNs = bench::cpuNanoseconds(qx2.pid()), rNs = bench::cpuNanoseconds(ref.pid());
  const long long qT = bench::cpuTicks(qx2.pid()), rT = bench::cpuTicks(ref.pid());
  const long long qW = bench::contextSwitches(qx2.pid()), rW = bench::contextSwitches(ref.pid());
  std::this_thread::sleep_for(std::chrono::seconds(kWaitSeconds));
  const long long qNs2 = bench::cpuNanoseconds(qx2.pid()), rNs2 = bench::cpuNanoseconds(ref.pid());
  const long long qT2 = bench::cpuTicks(qx2.pid()), rT2 = bench::cpuTicks(ref.pid());
  const long long qW2 = bench::contextSwitches(qx2.pid()), rW2 = bench::contextSwitches(ref.pid());
  std::printf("CPU used over %d s at the menu's key wait, target 0\n", kWaitSeconds);
  std::printf("  reference: minimal painter   %lld ticks (%.3f ms), %lld wake-ups\n", rT2 - rT,
              (rNs2 - rNs) / 1e6, rW2 - rW);
  std::printf("  QX2                          %lld ticks (%.3f ms), %lld wake-ups\n", qT2 - qT,
              (qNs2 - qNs) / 1e6, qW2 - qW);
}

}  // namespace

int main() {
  char folder[] = "/tmp/quill-terminal-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  gFolder = folder;
  // The programs find each other in their own folder: a copy of the four in one.
  namespace fs = std::filesystem;
  fs::create_directory(gFolder + "/bin");
  for (const char* program :
       {QUILL_BENCH_QX2, QUILL_BENCH_QXCON, QUILL_BENCH_QXSTART, QUILL_BENCH_QXFIND}) {
    fs::copy_file(program, gFolder + "/bin/" + fs::path(program).filename().string());
  }
  // The folder goes on every way out, an early exit for a screen that never came included.
  std::atexit([] { std::filesystem::remove_all(gFolder); });
  startUp();
  firstPaint();
  typedCharacter();
  handOver();
  handOverPaint();
  keyWait();
  return 0;
}
