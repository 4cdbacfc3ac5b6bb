// quill_bench: quill find and quill check as whole processes on a warm answer file of 1,000,000
// records (answer 3 a value in every 1000th), side by side with the floor (1 MiB read + memchr,
// a process of its own), grep -c of the value, and, where installed, awk -F, and Miller.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "answer_files.h"

extern char** environ;

namespace {

constexpr int kRecords = 1000000;
constexpr int kEvery = 1000;
constexpr const char* kValue = "#NEEDLE#";
constexpr int kRuns = 7;

// Record lines of ten answers of 0 to 15 letters and blanks, made the same way every run;
// answer 3 of every 1000th record is kValue, which no other answer can be.
std::size_t writeAnswers(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::exit(1);
  unsigned state = 12345;
  const auto next = [&] { return state = state * 1103515245u + 12345u, state >> 16; };
  std::string line;
  std::size_t bytes = 0;
  for (int r = 0; r < kRecords; ++r) {
    line.clear();
    for (int i = 0; i < 10; ++i) {
      if (i > 0) line += ',';
      if (i == 2 && r % kEvery == 0) {
        line += kValue;
        continue;
      }
      const unsigned length = next() % 16;
      for (unsigned k = 0; k < length; ++k) {
        const unsigned c = next() % 27;
        line += c == 26 ? ' ' : static_cast<char>('A' + c);
      }
    }
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), f);
    bytes += line.size();
  }
  std::fclose(f);
  return bytes;
}

bool onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  std::size_t at = 0;
  while (at <= dirs.size()) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(at, end - at) + "/" + name;
    if (end > at && ::access(candidate.c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

// Where the commands' output goes: a file, since grep stops at its first match when its output
// is /dev/null.
std::string gOutput = "/dev/null";

// Runs the command (found on PATH, no shell), its output to gOutput; the wall time in seconds.
double runOnce(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  std::vector<std::string> copy = command;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, gOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  const auto took = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
  return std::chrono::duration<double>(took).count();
}

struct Figure {
  std::string name;
  double seconds = -1;  // the best of kRuns
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quill_bench QUILL SCAN_FLOOR\n");
    return 2;
  }
  const std::string quill = argv[1];
  const std::string floor = argv[2];
  const std::string folder = bench::makeFolder("quill-bench");
  const std::string fields = folder + "/BENCH.FLD";
  const std::string answers = folder + "/BENCH.ANS";
  {
    std::FILE* f = std::fopen(fields.c_str(), "wb");
    for (int i = 1; i <= 10; ++i) std::fprintf(f, "FIELD%d\r\n", i);
    std::fclose(f);
  }
  const std::size_t bytes = writeAnswers(answers);
  gOutput = folder + "/output";
  std::printf("Answer file: %d records, %.1f MB; answer 3 is %s in every %dth\n", kRecords,
              bytes / 1e6, kValue, kEvery);

  const std::string match = std::string("3=") + kValue;
  std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
      {"scan (1 MiB read + memchr)", {floor, answers}},
      {"quill find", {quill, "find", fields, answers, match, "--format", "csv"}},
      {"quill check", {quill, "check", fields, answers}},
      {"grep -c", {"grep", "-c", kValue, answers}},
  };
  if (onPath("awk")) {
    commands.push_back(
        {"awk -F,",
         {"awk", "-F,", std::string("$3==\"") + kValue + "\" { n++ } END { print n }", answers}});
  }
  if (onPath("mlr")) {
    commands.push_back(
        {"mlr filter",
         {"mlr", "--icsv", "--ocsv", "--implicit-csv-header", "--headerless-csv-output", "filter",
          std::string("$3==\"") + kValue + "\"", answers}});
  }

  // Warm the page cache, then time each command kRuns times in turn, keeping the best.
  runOnce({floor, answers});
  std::vector<Figure> figures;
  for (const auto& c : commands) figures.push_back({c.first, 1e30});
  for (int run = 0; run < kRuns; ++run) {
    for (std::size_t i = 0; i < commands.size(); ++i) {
      // Miller takes seconds; once is enough for its figure.
      if (run > 0 && commands[i].first == "mlr filter") continue;
      const double s = runOnce(commands[i].second);
      if (s < 0) {
        figures[i].seconds = -1;
      } else if (figures[i].seconds > 0) {
        figures[i].seconds = std::min(figures[i].seconds, s);
      }
    }
  }
  bench::removeFolder(folder);

  const double scan = figures[0].seconds;
  std::printf("%-28s %10s %10s %12s\n", "whole process", "ms", "GB/s", "x the scan");
  for (const Figure& f : figures) {
    if (f.seconds < 0) {
      std::printf("%-28s %10s\n", f.name.c_str(), "failed");
      continue;
    }
    std::printf("%-28s %10.1f %10.2f %12.2f\n", f.name.c_str(), f.seconds * 1e3,
                bytes / f.seconds / 1e9, scan / f.seconds);
  }
  const double find = figures[1].seconds;
  const double check = figures[2].seconds;
  const double grep = figures[3].seconds;
  std::printf(
      "Targets: quill find >= 0.6 x the scan: %.2f; faster than grep -c: %.2f x grep; "
      "quill check >= 0.5 x the scan: %.2f\n",
      scan / find, grep / find, scan / check);
  return 0;
}
