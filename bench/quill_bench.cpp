// quill_bench: quill find and quill check as whole processes on a warm answer file of 1,000,000
// records (answer 3 a value in every 1000th, answer 5 a number), side by side with the floor
// (1 MiB read + memchr, a process of its own), grep -c of the value, and, where installed, awk
// -F, and Miller; then the look-ups that ignore case, by pattern and by number, a sort, the top 30
// by a number and --any of 1000 values, each beside grep, ripgrep, awk, sort(1), sqlite3 (its
// table loaded before), Miller and recutils' recsel (on a tenth of the records as a rec file)
// asked the same where they can be. Given an earlier quill binary too, it times that one's find
// and check in the same runs, turn about with this one's, and says how this one's times compare.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "answer_files.h"
#include "processes.h"

namespace {

constexpr int kRecords = 1000000;
constexpr int kEvery = 1000;
constexpr const char* kValue = "#NEEDLE#";
constexpr int kRuns = 7;

// The answer file's first `records` records as a rec file of fields F1 to F10, for recsel.
void writeRecFile(const std::string& answers, const std::string& path, int records) {
  std::ifstream in(answers, std::ios::binary);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) std::exit(1);
  std::string line;
  for (int r = 0; r < records && std::getline(in, line); ++r) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t at = 0;
    for (int i = 1; i <= 10; ++i) {
      const std::size_t comma = std::min(line.find(',', at), line.size());
      std::fprintf(out, "F%d: %.*s\n", i, static_cast<int>(comma - at), line.data() + at);
      at = comma + 1;
    }
    std::fputc('\n', out);
  }
  std::fclose(out);
}

// Where the commands' output goes: a file, since grep stops at its first match when its output
// is /dev/null.
std::string gOutput = "/dev/null";

struct Figure {
  std::string name;
  double seconds = -1;  // the best of kRuns
  long peakKb = 0;
};

using Commands = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Times each command kRuns times in turn (Miller once), keeping the best.
// Times each command kRuns times, keeping the best. `order` is a round's order of the commands
// (none: as given); each pair of `swaps` are two places of it that trade before every round.
std::vector<Figure> timeAll(const Commands& commands, std::vector<std::size_t> order = {},
                            const std::vector<std::pair<std::size_t, std::size_t>>& swaps = {}) {
  std::vector<Figure> figures;
  for (const auto& c : commands) figures.push_back({c.first, 1e30});
  if (order.empty()) {
    for (std::size_t i = 0; i < commands.size(); ++i) order.push_back(i);
  }
  for (int run = 0; run < kRuns; ++run) {
    for (const auto& [a, b] : swaps) std::swap(order[a], order[b]);
    for (const std::size_t i : order) {
      // Miller and recsel take seconds; once is enough for their figures.
      const std::string& name = commands[i].first;
      if (run > 0 && (name.rfind("mlr", 0) == 0 || name.rfind("recsel", 0) == 0)) continue;
      long peakKb = 0;
      const double s = bench::runOnce(commands[i].second, gOutput, &peakKb);
      if (s < 0) {
        figures[i].seconds = -1;
      } else if (figures[i].seconds > 0) {
        figures[i].seconds = std::min(figures[i].seconds, s);
        figures[i].peakKb = std::max(figures[i].peakKb, peakKb);
      }
    }
  }
  return figures;
}

void printFigures(const std::vector<Figure>& figures, double scan, std::size_t bytes) {
  std::printf("%-40s %8s %8s %11s %9s\n", "whole process", "ms", "GB/s", "x the scan", "peak MB");
  for (const Figure& f : figures) {
    if (f.seconds < 0) {
      std::printf("%-40s %8s\n", f.name.c_str(), "failed");
      continue;
    }
    std::printf("%-40s %8.1f %8.2f %11.2f %9.1f\n", f.name.c_str(), f.seconds * 1e3,
                bytes / f.seconds / 1e9, scan / f.seconds, f.peakKb / 1024.0);
  }
}

// The figure of that name.
Figure figureOf(const std::vector<Figure>& figures, const std::string& name) {
  for (const Figure& f : figures) {
    if (f.name == name) return f;
  }
  return {name, -1, 0};
}

double secondsOf(const std::vector<Figure>& figures, const std::string& name) {
  return figureOf(figures, name).seconds;
}

// The third answers of the file's first records that are at least six bytes long, `count` of
// them: values that --any looks for.
std::vector<std::string> thirdAnswers(const std::string& answers, std::size_t count) {
  std::ifstream in(answers, std::ios::binary);
  std::vector<std::string> values;
  std::string line;
  while (values.size() < count && std::getline(in, line)) {
    const std::size_t a = line.find(',');
    const std::size_t b = line.find(',', a + 1);
    const std::size_t c = line.find(',', b + 1);
    if (c - b - 1 >= 6) values.push_back(line.substr(b + 1, c - b - 1));
  }
  return values;
}

// Loads the answer file into table t of a new sqlite3 database, answer 5 a number; false when
// sqlite3 fails.
bool loadSqlite(const std::string& database, const std::string& answers) {
  ::unlink(database.c_str());
  return bench::runOnce({"sqlite3", database,
                         "CREATE TABLE t(c1, c2, c3, c4, c5 INTEGER, c6, c7, c8, c9, c10)",
                         ".mode csv", ".import " + answers + " t"},
                        gOutput) >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: quill_bench QUILL SCAN_FLOOR [EARLIER_QUILL]\n");
    return 2;
  }
  const std::string quill = argv[1];
  const std::string floor = argv[2];
  const std::string earlier = argc == 4 ? argv[3] : "";
  const std::string folder = bench::makeFolder("quill-bench");
  const std::string fields = folder + "/BENCH.FLD";
  const std::string answers = folder + "/BENCH.ANS";
  {
    std::FILE* f = std::fopen(fields.c_str(), "wb");
    for (int i = 1; i <= 10; ++i) std::fprintf(f, "FIELD%d\r\n", i);
    std::fclose(f);
  }
  // Answer 3 of every 1000th record is kValue, which no made-up answer can be (it holds #), and
  // answer 5 is a number.
  const std::size_t bytes = bench::writeLookUpFile(
      answers, kRecords, [](int r) { return r % kEvery == 0; }, kValue, true);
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
  if (!earlier.empty()) {
    commands.push_back(
        {"earlier quill find", {earlier, "find", fields, answers, match, "--format", "csv"}});
    commands.push_back({"earlier quill check", {earlier, "check", fields, answers}});
  }
  if (bench::onPath("awk")) {
    commands.push_back(
        {"awk -F,",
         {"awk", "-F,", std::string("$3==\"") + kValue + "\" { n++ } END { print n }", answers}});
  }
  if (bench::onPath("mlr")) {
    commands.push_back(
        {"mlr filter",
         {"mlr", "--icsv", "--ocsv", "--implicit-csv-header", "--headerless-csv-output", "filter",
          std::string("$3==\"") + kValue + "\"", answers}});
  }

  // The look-ups of part of an answer, by pattern and by number, and the sort.
  Commands lookups = {
      {"quill find 3=VALUE (exact)", {quill, "find", fields, answers, match, "--format", "csv"}},
      {"quill find 3~needle (one field)",
       {quill, "find", fields, answers, "3~needle", "--format", "csv"}},
      {"quill find ~needle (all fields)",
       {quill, "find", fields, answers, "~needle", "--format", "csv"}},
      {"quill find --regex 3~ne+dle",
       {quill, "find", fields, answers, "--regex", "3~ne+dle", "--format", "csv"}},
      {"quill find --regex ~ne+dle",
       {quill, "find", fields, answers, "--regex", "~ne+dle", "--format", "csv"}},
      {"quill find 5>99900", {quill, "find", fields, answers, "5>99900", "--format", "csv"}},
      {"quill find --sort 1 (all rows)",
       {quill, "find", fields, answers, "--sort", "1", "--format", "csv"}},
      {"quill find --sort 5 --fields 5",
       {quill, "find", fields, answers, "--sort", "5", "--format", "csv", "--fields", "5"}},
      {"grep -c -i needle", {"grep", "-c", "-i", "needle", answers}},
      {"grep -c -E NE+DLE", {"grep", "-c", "-E", "NE+DLE", answers}},
      {"grep -c -i -E ne+dle", {"grep", "-c", "-i", "-E", "ne+dle", answers}},
  };
  if (bench::onPath("awk")) {
    lookups.push_back(
        {"awk tolower index $3",
         {"awk", "-F,", "index(tolower($3), \"needle\") { n++ } END { print n }", answers}});
    lookups.push_back({"awk tolower index $0",
                       {"awk", "index(tolower($0), \"needle\") { n++ } END { print n }", answers}});
    lookups.push_back(
        {"awk -F, $5 > 99900", {"awk", "-F,", "$5 + 0 > 99900 { n++ } END { print n }", answers}});
  }
  if (bench::onPath("sort")) {
    lookups.push_back({"sort -t, -k1,1 -f -s", {"sort", "-t,", "-k1,1", "-f", "-s", answers}});
  }
  // Beside ripgrep and sqlite3 (its table loaded before), the top 30 by a number, and --any with
  // 1000 exact values against grep -F -f.
  lookups.push_back(
      {"quill find --sort -5 --limit 30",
       {quill, "find", fields, answers, "--sort", "-5", "--limit", "30", "--format", "csv"}});
  const std::vector<std::string> anyValues = thirdAnswers(answers, 1000);
  std::vector<std::string> anyCommand = {quill, "find", fields, answers, "--any", "--count"};
  const std::string patterns = folder + "/patterns";
  {
    std::FILE* f = std::fopen(patterns.c_str(), "wb");
    for (const std::string& v : anyValues) {
      anyCommand.push_back("3=" + v);
      std::fprintf(f, ",%s,\n", v.c_str());
    }
    std::fclose(f);
  }
  lookups.push_back({"quill find --any 3=V (1000 values)", anyCommand});
  lookups.push_back({"grep -c -F -f (1000 values)", {"grep", "-c", "-F", "-f", patterns, answers}});
  if (bench::onPath("rg")) {
    lookups.push_back({"rg -c ,VALUE,", {"rg", "-c", std::string(",") + kValue + ",", answers}});
    lookups.push_back({"rg -ic needle", {"rg", "-ic", "needle", answers}});
  }
  const std::string database = folder + "/bench.sqlite";
  if (bench::onPath("sqlite3") && loadSqlite(database, answers)) {
    lookups.push_back(
        {"sqlite3 c3 = VALUE",
         {"sqlite3", database, std::string("SELECT * FROM t WHERE c3 = '") + kValue + "'"}});
    lookups.push_back({"sqlite3 ORDER BY c5 DESC LIMIT 30",
                       {"sqlite3", database, "SELECT * FROM t ORDER BY c5 DESC LIMIT 30"}});
  }
  if (!earlier.empty()) {
    const auto before = [&](const std::string& name, std::vector<std::string> command) {
      command[0] = earlier;
      lookups.push_back({"earlier " + name, command});
    };
    before("quill find 3=VALUE (exact)",
           {quill, "find", fields, answers, match, "--format", "csv"});
    before("quill find 3~needle (one field)",
           {quill, "find", fields, answers, "3~needle", "--format", "csv"});
    before("quill find ~needle (all fields)",
           {quill, "find", fields, answers, "~needle", "--format", "csv"});
    before("quill find --sort 1 (all rows)",
           {quill, "find", fields, answers, "--sort", "1", "--format", "csv"});
    before("quill find --sort -5 --limit 30",
           {quill, "find", fields, answers, "--sort", "-5", "--limit", "30", "--format", "csv"});
    std::vector<std::string> fewer(anyCommand.begin(), anyCommand.begin() + 6 + 100);
    before("quill find --any 3=V (100 values)", fewer);
    lookups.push_back({"quill find --any 3=V (100 values)", fewer});
  }
  if (bench::onPath("mlr")) {
    const std::vector<std::string> mlr = {"mlr", "--icsv", "--ocsv", "--implicit-csv-header",
                                          "--headerless-csv-output"};
    const auto with = [&](std::vector<std::string> verb) {
      std::vector<std::string> command = mlr;
      command.insert(command.end(), verb.begin(), verb.end());
      command.push_back(answers);
      return command;
    };
    lookups.push_back({"mlr filter $3 =~ \"needle\"i", with({"filter", "$3 =~ \"needle\"i"})});
    lookups.push_back({"mlr filter $5 > 99900", with({"filter", "$5 > 99900"})});
    lookups.push_back({"mlr sort -f 1", with({"sort", "-f", "1"})});
  }
  if (bench::onPath("recsel")) {
    const std::string rec = folder + "/BENCH.rec";
    // recsel holds every record, GBs for all of them and a minute for the sort: it gets a
    // tenth of the records, and its figures are for those.
    writeRecFile(answers, rec, kRecords / 10);
    lookups.push_back({"recsel -c -i -e \"F3 ~ 'needle'\" (1/10)",
                       {"recsel", "-c", "-i", "-e", "F3 ~ 'needle'", rec}});
    lookups.push_back(
        {"recsel -c -e \"F5 > 99900\" (1/10)", {"recsel", "-c", "-e", "F5 > 99900", rec}});
    lookups.push_back({"recsel -S F1 (1/10)", {"recsel", "-S", "F1", rec}});
  }

  // Warm the page cache, then time each command kRuns times in turn, keeping the best.
  bench::runOnce({floor, answers}, gOutput);
  // With an earlier quill, each of its commands runs right beside this one's, the two taking
  // turns at going first, so that neither gains from its place in the round.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < commands.size(); ++i) order.push_back(i);
  std::vector<std::pair<std::size_t, std::size_t>> swaps;
  if (!earlier.empty()) {
    order.erase(order.begin() + 4, order.begin() + 6);
    order.insert(order.begin() + 2, 4);
    order.insert(order.begin() + 4, 5);
    swaps = {{1, 2}, {3, 4}};
  }
  const std::vector<Figure> figures = timeAll(commands, order, swaps);
  const std::vector<Figure> found = timeAll(lookups);
  bench::removeFolder(folder);

  const double scan = figures[0].seconds;
  printFigures(figures, scan, bytes);
  const double find = figures[1].seconds;
  const double check = figures[2].seconds;
  const double grep = figures[3].seconds;
  std::printf(
      "Targets: quill find >= 0.6 x the scan: %.2f; faster than grep -c: %.2f x grep; "
      "quill check >= 0.5 x the scan: %.2f\n",
      scan / find, grep / find, scan / check);
  if (!earlier.empty() && figures[4].seconds > 0 && figures[5].seconds > 0) {
    std::printf("Beside the earlier quill: find %.2f x its time, check %.2f x (target <= 1.1)\n",
                find / figures[4].seconds, check / figures[5].seconds);
  }
  std::printf("\n");
  printFigures(found, scan, bytes);
  const double exact = secondsOf(found, "quill find 3=VALUE (exact)");
  const double grepI = secondsOf(found, "grep -c -i needle");
  const double grepE = secondsOf(found, "grep -c -i -E ne+dle");
  const double oneField = secondsOf(found, "quill find 3~needle (one field)");
  const double allFields = secondsOf(found, "quill find ~needle (all fields)");
  const double regexOne = secondsOf(found, "quill find --regex 3~ne+dle");
  const double regexAll = secondsOf(found, "quill find --regex ~ne+dle");
  std::printf(
      "Targets: 3~ within 1.5 x exact find: %.2f; ~ in all fields within 2 x: %.2f; --regex within "
      "3 x: %.2f (all fields %.2f); sort of all rows under 1 s: %.2f s, peak %.1f MB (under 100)\n",
      oneField / exact, allFields / exact, regexOne / exact, regexAll / exact,
      secondsOf(found, "quill find --sort 1 (all rows)"),
      figureOf(found, "quill find --sort 1 (all rows)").peakKb / 1024.0);
  std::printf(
      "Against grep -c -i needle (x grep's time, below 1 is faster): 3~ %.2f, ~ all fields %.2f; "
      "--regex against grep -c -i -E: 3~ %.2f, all fields %.2f\n",
      oneField / grepI, allFields / grepI, regexOne / grepE, regexAll / grepE);
  const double sorted = secondsOf(found, "quill find --sort 1 (all rows)");
  std::printf("--sort 1 (x the time, below 1 is faster): of sort -f -s %.2f, of mlr sort -f %.2f\n",
              sorted / secondsOf(found, "sort -t, -k1,1 -f -s"),
              sorted / secondsOf(found, "mlr sort -f 1"));
  // Peer time / quill time: 1 or more is quill as fast or faster.
  const double rgExact = secondsOf(found, "rg -c ,VALUE,");
  const double rgText = secondsOf(found, "rg -ic needle");
  const double topN = secondsOf(found, "quill find --sort -5 --limit 30");
  std::printf(
      "Peer's time / quill's (target 1.0 or more): exact against rg -c %.2f, 3~ against rg -ic "
      "%.2f, ~ all fields %.2f, --sort 1 against sort(1) %.2f, exact against sqlite3 %.2f; "
      "--sort -5 --limit 30 at %.2f x sqlite3's time (target 1.2 or less); --any of 1000 at "
      "%.2f x grep -F -f's time (target 2 or less)\n",
      rgExact / exact, rgText / oneField, rgText / allFields,
      secondsOf(found, "sort -t, -k1,1 -f -s") / sorted,
      secondsOf(found, "sqlite3 c3 = VALUE") / exact,
      topN / secondsOf(found, "sqlite3 ORDER BY c5 DESC LIMIT 30"),
      secondsOf(found, "quill find --any 3=V (1000 values)") /
          secondsOf(found, "grep -c -F -f (1000 values)"));
  if (!earlier.empty()) {
    std::printf("Beside the earlier quill (x its time):");
    for (const char* name :
         {"quill find 3=VALUE (exact)", "quill find 3~needle (one field)",
          "quill find ~needle (all fields)", "quill find --sort 1 (all rows)",
          "quill find --sort -5 --limit 30", "quill find --any 3=V (100 values)"}) {
      std::printf(" %s %.2f;", name,
                  secondsOf(found, name) / secondsOf(found, std::string("earlier ") + name));
    }
    std::printf("\n");
  }
  return 0;
}
