// The rows of tally (long form) and stats for scripts, read back by Python's csv and json modules
// as a script would read them: each format gives the same column names, answers, counts and
// figures, byte for byte as written, with an answer that holds quotes and one of a letter past
// ASCII; in JSON Lines the counts and figures are numbers (an absent one null) and the answers
// strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "quill_run.h"
#include "temp_dir.h"

namespace quill::test {
namespace {

// Prints each row the module read as one JSON array (the header first; for JSON Lines the keys
// of the first object), a null as an empty cell as CSV writes it. For JSON Lines, a last array
// names the columns whose values were all JSON numbers or null, and a row whose keys differ
// from the first's is printed as its keys.
constexpr const char* kReader = R"(import csv, json, sys
form, path = sys.argv[1], sys.argv[2]
class Number(str):
    pass
with open(path, encoding="utf-8", newline="") as f:
    if form == "jsonl":
        objects = [json.loads(line, parse_int=Number, parse_float=Number) for line in f]
        keys = list(objects[0])
        rows = [keys]
        for o in objects:
            rows.append(["" if v is None else v for v in o.values()] if list(o) == keys else list(o))
        numbers = [k for k in keys if all(o.get(k) is None or isinstance(o.get(k), Number) for o in objects)]
    else:
        rows = list(csv.reader(f, delimiter="," if form == "csv" else "\t",
                               quoting=csv.QUOTE_MINIMAL if form == "csv" else csv.QUOTE_NONE))
for row in rows:
    print(json.dumps(row, ensure_ascii=False))
if form == "jsonl":
    print(json.dumps(numbers))
)";

// KIND (field 2) holds an answer with quotes and one with a CP437 letter (0x82, é); AGE (field
// 5) numbers, an empty answer and one that is no number.
constexpr const char* kAnswers =
    "REX,DOG,,,3,,,YORK,,\r\n"
    "TOM,\"BIG\" CAT,,,0.1,,,BATH,,\r\n"
    "MAX,DOG,,,0.2,,,YORK,,\r\n"
    "ANN,CAF\x82,,,,,,BATH,,\r\n"
    "KIT,\"BIG\" CAT,,,OLD,,,BATH,,\r\n"
    "JO,DOG,,,2.5,,,BATH,,\r\n";

struct Summary {
  std::vector<std::string> args;
  std::string rows;     // as the reader prints them
  std::string numbers;  // the columns of JSON numbers, as the reader prints them
};

const std::vector<Summary> kSummaries = {
    {{"tally", "F", "A", "KIND"},
     R"(["KIND", "COUNT"]
["DOG", "3"]
["\"BIG\" CAT", "2"]
["CAFé", "1"]
)",
     R"(["COUNT"])"},
    {{"tally", "F", "A", "KIND", "TOWN"},
     R"(["KIND", "TOWN", "COUNT"]
["\"BIG\" CAT", "BATH", "2"]
["DOG", "YORK", "2"]
["CAFé", "BATH", "1"]
["DOG", "BATH", "1"]
)",
     R"(["COUNT"])"},
    {{"stats", "F", "A", "AGE"},
     R"(["FIELD", "COUNT", "EMPTY", "NOT_NUMBERS", "MIN", "MAX", "SUM", "MEAN", "MEDIAN", "Q1", "Q3"]
["AGE", "6", "1", "1", "0.1", "3", "5.8", "1.45", "1.35", "0.175", "2.625"]
)",
     R"(["COUNT", "EMPTY", "NOT_NUMBERS", "MIN", "MAX", "SUM", "MEAN", "MEDIAN", "Q1", "Q3"])"},
    {{"stats", "F", "A", "AGE", "--by", "KIND"},
     R"(["FIELD", "KIND", "COUNT", "EMPTY", "NOT_NUMBERS", "MIN", "MAX", "SUM", "MEAN", "MEDIAN", "Q1", "Q3"]
["AGE", "\"BIG\" CAT", "2", "0", "1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1"]
["AGE", "CAFé", "1", "1", "0", "", "", "", "", "", "", ""]
["AGE", "DOG", "3", "0", "0", "0.2", "3", "5.7", "1.9", "2.5", "1.35", "2.75"]
)",
     R"(["COUNT", "EMPTY", "NOT_NUMBERS", "MIN", "MAX", "SUM", "MEAN", "MEDIAN", "Q1", "Q3"])"},
};

std::string joined(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) out += a + " ";
  return out;
}

TEST(SummaryFormatsTest, EachFormatReadsBackThroughPythonsCsvAndJsonModulesAsWritten) {
  // The configure finds python3 (the tests need it); a build without one fails here.
  const std::string python = QUILL_PYTHON3;
  ASSERT_FALSE(python.empty()) << "python3 was not found when the build was configured";
  TempDir dir;
  writeFile("F", fieldFileOf(kNames));
  writeFile("A", kAnswers);
  writeFile("read.py", kReader);
  for (const Summary& s : kSummaries) {
    for (const std::string form : {"csv", "tsv", "jsonl"}) {
      std::vector<std::string> args = s.args;
      args.insert(args.end(), {"--format", form});
      SCOPED_TRACE("quill " + joined(args));
      const QuillResult r = runQuill(args);
      ASSERT_EQ(r.status, 0) << r.err;
      writeFile("rows", r.out);
      const pid_t pid =
          spawnProgram(python, {"read.py", form, "rows"}, "/dev/null", "read.out", "read.err");
      ASSERT_GT(pid, 0) << "cannot start " << python;
      ASSERT_EQ(waitForExit(pid), 0) << readFile("read.err");
      EXPECT_EQ(readFile("read.out"), form == "jsonl" ? s.rows + s.numbers + "\n" : s.rows);
    }
  }
}

}  // namespace
}  // namespace quill::test
