// summary_bench: quill tally and quill stats as whole processes on a warm answer file of
// 1,000,000 records (KIND one of 10 answers, TOWN one of 60, AGE a number with one decimal, NAME
// different in every record), beside quill find --count on the same file and, where installed,
// cut | sort | uniq -c, Miller's count-distinct and stats1, GNU datamash's groupby, sqlite3's
// GROUP BY on a table loaded before, and VisiData's frequency sheet in batch mode. Given an
// earlier quill binary too, each of quill's commands is timed by that one right after this one's,
// and the targets are worked out for each build beside its own find --count.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "answer_files.h"
#include "processes.h"

namespace {

constexpr int kRecords = 1000000;
constexpr int kRuns = 7;
const char* const kKinds[] = {"DOG",     "CAT",   "BIRD",  "FISH",   "RABBIT",
                              "HAMSTER", "SNAKE", "HORSE", "TURTLE", "FERRET"};

// The fixed made-up sequence of the records' answers.
unsigned long long gState = 88172645463325252ULL;
unsigned next() {
  gState ^= gState << 13;
  gState ^= gState >> 7;
  gState ^= gState << 17;
  return static_cast<unsigned>(gState >> 16);
}

std::size_t writeAnswers(const std::string& path, const std::string& csv) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::FILE* plain = std::fopen(csv.c_str(), "wb");
  if (!out || !plain) std::exit(1);
  std::size_t bytes = 0;
  for (int r = 0; r < kRecords; ++r) {
    char line[256];
    const int n = std::snprintf(line, sizeof line,
                                "NAME%d,%s,BREED%u,RED,%u.%u,%c,OWNER %u,TOWN%02u,VET%u,A NOTE", r,
                                kKinds[next() % 10], next() % 300, next() % 20, next() % 10,
                                next() % 2 ? 'M' : 'F', next() % 50000, next() % 60, next() % 40);
    std::fwrite(line, 1, static_cast<std::size_t>(n), out);
    std::fputs("\r\n", out);
    std::fwrite(line, 1, static_cast<std::size_t>(n), plain);
    std::fputc('\n', plain);
    bytes += static_cast<std::size_t>(n) + 2;
  }
  std::fclose(out);
  std::fclose(plain);
  return bytes;
}

// Where the commands' output goes.
std::string gOutput = "/dev/null";

struct Figure {
  std::string name;
  std::vector<std::string> command;
  bool slow = false;  // a peer of seconds: timed once
  double seconds = 1e30;
  long peakKb = 0;
};

// Each command kRuns times in turn (a slow one once), the best kept.
void timeAll(std::vector<Figure>& figures) {
  for (int run = 0; run < kRuns; ++run) {
    for (Figure& f : figures) {
      if (f.seconds < 0 || (run > 0 && f.slow)) continue;
      long peakKb = 0;
      const double s = bench::runOnce(f.command, gOutput, &peakKb);
      if (s < 0) {
        f.seconds = -1;
        continue;
      }
      if (s < f.seconds) f.seconds = s;
      f.peakKb = std::max(f.peakKb, peakKb);
    }
  }
}

double secondsOf(const std::vector<Figure>& figures, const std::string& name) {
  for (const Figure& f : figures) {
    if (f.name == name) return f.seconds;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: summary_bench QUILL [EARLIER_QUILL]\n");
    return 2;
  }
  const std::string quill = argv[1];
  const std::string earlier = argc == 3 ? argv[2] : "";
  const std::string folder = bench::makeFolder("quill-summary-bench");
  const std::string fields = folder + "/PETS.FLD";
  const std::string answers = folder + "/PETS.ANS";
  const std::string csv = folder + "/pets.csv";
  {
    std::FILE* f = std::fopen(fields.c_str(), "wb");
    for (const char* name :
         {"NAME", "KIND", "BREED", "COLOUR", "AGE", "SEX", "OWNER", "TOWN", "VET", "NOTE"}) {
      std::fprintf(f, "%s\r\n", name);
    }
    std::fclose(f);
  }
  const std::size_t bytes = writeAnswers(answers, csv);
  gOutput = folder + "/output";
  std::printf("Answer file: %d records, %.1f MB (KIND 10 answers, TOWN 60, AGE 200 numbers)\n",
              kRecords, bytes / 1e6);

  const auto q = [&](std::vector<std::string> args) {
    std::vector<std::string> command = {quill};
    command.push_back(args[0]);
    command.push_back("-q");
    command.push_back(fields);
    command.push_back(answers);
    command.insert(command.end(), args.begin() + 1, args.end());
    return command;
  };
  std::vector<Figure> figures = {
      {"quill find --count KIND=DOG", q({"find", "KIND=DOG", "--count"})},
      {"quill find --count KIND~dog", q({"find", "KIND~dog", "--count"})},
      {"quill find --count AGE>9.5", q({"find", "AGE>9.5", "--count"})},
      {"quill tally KIND", q({"tally", "KIND"})},
      {"quill tally KIND --format csv", q({"tally", "KIND", "--format", "csv"})},
      {"quill tally KIND KIND=DOG", q({"tally", "KIND", "KIND=DOG"})},
      {"quill tally KIND TOWN", q({"tally", "KIND", "TOWN"})},
      {"quill tally NAME (1M distinct)", q({"tally", "NAME", "--limit", "10"})},
      {"quill stats AGE", q({"stats", "AGE"})},
      {"quill stats AGE --by KIND", q({"stats", "AGE", "--by", "KIND"})},
      {"cut -d, -f2 | sort | uniq -c",
       {"sh", "-c", "cut -d, -f2 \"$1\" | sort | uniq -c", "sh", answers}},
      {"cut | LC_ALL=C sort | uniq -c",
       {"sh", "-c", "cut -d, -f2 \"$1\" | LC_ALL=C sort | uniq -c", "sh", answers}},
  };
  if (!earlier.empty()) {
    // Each of quill's commands by the earlier build right after this one's.
    std::vector<Figure> paired;
    for (Figure& f : figures) {
      paired.push_back(f);
      if (f.name.rfind("quill ", 0) != 0) continue;
      Figure before = f;
      before.name = "earlier " + f.name;
      before.command[0] = earlier;
      paired.push_back(before);
    }
    figures = std::move(paired);
  }
  if (bench::onPath("mlr")) {
    const std::vector<std::string> mlr = {"mlr", "--icsv", "--ocsv", "--implicit-csv-header"};
    auto count = mlr;
    count.insert(count.end(), {"count-distinct", "-f", "2", csv});
    figures.push_back({"mlr count-distinct -f 2", count, true});
    auto stats = mlr;
    stats.insert(stats.end(), {"stats1", "-a", "count,min,max,sum,mean,p25,median,p75", "-f", "5",
                               "-g", "2", csv});
    figures.push_back({"mlr stats1 ... -f 5 -g 2", stats, true});
  }
  if (bench::onPath("datamash")) {
    // datamash reads standard input only.
    figures.push_back({"datamash -s -g 2 count 2",
                       {"sh", "-c", "datamash -t, -s -g 2 count 2 < \"$1\"", "sh", csv}});
    figures.push_back(
        {"datamash -s -g 2 count min max sum mean q1 median q3 5",
         {"sh", "-c",
          "datamash -t, -s -g 2 count 5 min 5 max 5 sum 5 mean 5 q1 5 median 5 q3 5 < \"$1\"", "sh",
          csv}});
  }
  const std::string db = folder + "/pets.db";
  if (bench::onPath("sqlite3")) {
    // The table is loaded before; only the query is timed.
    bench::runOnce(
        {"sqlite3", db, "CREATE TABLE t(name,kind,breed,colour,age REAL,sex,owner,town,vet,note);"},
        gOutput);
    bench::runOnce({"sqlite3", db, "-cmd", ".mode csv", ".import " + csv + " t"}, gOutput);
    figures.push_back(
        {"sqlite3 GROUP BY kind", {"sqlite3", db, "SELECT kind, COUNT(*) FROM t GROUP BY kind"}});
    figures.push_back({"sqlite3 GROUP BY kind, town",
                       {"sqlite3", db, "SELECT kind, town, COUNT(*) FROM t GROUP BY 1, 2"}});
  }
  if (bench::onPath("vd")) {
    // The frequency sheet of column 2 (Shift-F), written out by VisiData in batch mode.
    const std::string script = folder + "/freq.vdj";
    std::FILE* f = std::fopen(script.c_str(), "wb");
    std::fprintf(f,
                 "{\"sheet\": \"pets\", \"col\": \"1\", \"row\": \"\", \"longname\": "
                 "\"open-freq\", \"input\": \"\", \"keystrokes\": \"Shift+F\"}\n");
    std::fclose(f);
    figures.push_back({"vd -b (Shift-F on column 2)",
                       {"vd", "-b", "--header", "0", "-p", script, "-o", folder + "/freq.tsv", csv},
                       true});
  }

  bench::runOnce({"cat", answers}, gOutput);  // warm the page cache
  timeAll(figures);
  bench::removeFolder(folder);

  std::printf("%-40s %9s %9s\n", "whole process", "ms", "peak MB");
  for (const Figure& f : figures) {
    if (f.seconds < 0) {
      std::printf("%-40s %9s\n", f.name.c_str(), "failed");
    } else {
      std::printf("%-40s %9.1f %9.1f\n", f.name.c_str(), f.seconds * 1e3, f.peakKb / 1024.0);
    }
  }
  const auto targets = [&figures](const std::string& build, const std::string& prefix) {
    const auto of = [&](const char* name) { return secondsOf(figures, prefix + name); };
    const double exact = of("quill find --count KIND=DOG");
    const double folded = of("quill find --count KIND~dog");
    const double tally = of("quill tally KIND");
    const double cross = of("quill tally KIND TOWN");
    const double stats = of("quill stats AGE");
    const double by = of("quill stats AGE --by KIND");
    std::printf(
        "Targets (%s): tally within 1.5 x find --count: %.2f x KIND=DOG, %.2f x KIND~dog; cross "
        "table within 2 x: %.2f, %.2f; stats within 2 x: %.2f, %.2f (--by KIND %.2f, %.2f); "
        "stats AGE beside find --count AGE>9.5: %.2f\n",
        build.c_str(), tally / exact, tally / folded, cross / exact, cross / folded, stats / exact,
        stats / folded, by / exact, by / folded, stats / of("quill find --count AGE>9.5"));
  };
  targets("this build", "");
  if (!earlier.empty()) {
    targets("the earlier build", "earlier ");
    std::printf("Beside the earlier build (x its time):");
    for (const Figure& f : figures) {
      if (f.name.rfind("quill ", 0) != 0) continue;
      std::printf(" %s %.3f;", f.name.c_str(), f.seconds / secondsOf(figures, "earlier " + f.name));
    }
    std::printf("\n");
  }
  const double tally = secondsOf(figures, "quill tally KIND");
  std::printf("tally KIND against the peers (x their time, below 1 is faster):");
  for (const Figure& f : figures) {
    if (f.name.rfind("quill", 0) == 0 || f.name.rfind("earlier", 0) == 0 || f.seconds <= 0) {
      continue;
    }
    std::printf(" %s %.3f;", f.name.c_str(), tally / f.seconds);
  }
  std::printf("\n");
  return 0;
}
