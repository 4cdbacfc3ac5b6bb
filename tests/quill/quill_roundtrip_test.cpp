// quill export and import: every byte that may stand in an answer survives a round trip in each
// format; the lossless table's own characters; CSV quoting; JSON keys for awkward names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "quill_run.h"
#include "temp_dir.h"

namespace quill::test {
namespace {

using namespace std::string_literals;

// Every byte but the comma and the line end bytes, which no answer can hold.
std::string everyAnswerByte() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b != ',' && b != '\r' && b != '\n') bytes += static_cast<char>(b);
  }
  return bytes;
}

// An answer file with every such byte alone in an answer, at the start, the end and the middle of
// one, and all of them in one answer.
std::string awkwardAnswers() {
  const std::string all = everyAnswerByte();
  std::string out;
  for (const char b : all) {
    const std::string one(1, b);
    out += one + "," + one + "x,x" + one + ",x" + one + "x,,,,,," + one + "\r\n";
  }
  out += all + ",,,,,,,,," + all + "\r\n";
  return out;
}

class RoundTripTest : public ::testing::TestWithParam<std::string> {
 protected:
  TempDir dir_;
};

TEST_P(RoundTripTest, ExportThenImportGivesTheSameBytes) {
  writeFile("F", fieldFileOf(kNames));
  const std::string answers = awkwardAnswers();
  writeFile("A", answers);
  const QuillResult out = runQuill({"export", "F", "A", "--format", GetParam(), "-o", "rows"});
  ASSERT_EQ(out.status, 0) << out.err;
  const QuillResult in = runQuill({"import", "F", "B", "--format", GetParam(), "rows"});
  ASSERT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(readFile("B"), answers);
  // And through standard output and input.
  const QuillResult piped = runQuill({"export", "F", "A", "--format", GetParam()});
  const QuillResult again = runQuill({"import", "F", "C", "--format", GetParam(), "-"}, piped.out);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(readFile("C"), answers);
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTripTest, ::testing::Values("csv", "tsv", "jsonl"));

TEST(ExportTable, BytesTheScreensShowAsBlanksStayApart) {
  TempDir dir;
  writeFile("F", fieldFileOf(kNames));
  writeFile("A", "\0, ,\xFF,\x01,\x7F,\xDB,\x09,\"q\",\\,\x0D\x0Ex\r\n"s);
  const QuillResult csv = runQuill({"export", "F", "A"});
  EXPECT_EQ(csv.out,
            "NAME,KIND,BREED,COLOUR,AGE,SEX,OWNER,TOWN,VET,NOTE\r\n" + std::string("\0", 1) +
                ", ,\u00A0,\u263A,\u2302,\u2588,\u25CB,\"\"\"q\"\"\",\\,\u266A\u266Bx\r\n");
  const QuillResult json = runQuill({"export", "F", "A", "--format", "jsonl"});
  EXPECT_EQ(json.out,
            "{\"NAME\":\"\\u0000\",\"KIND\":\" \",\"BREED\":\"\u00A0\",\"COLOUR\":\"\u263A\","
            "\"AGE\":\"\u2302\",\"SEX\":\"\u2588\",\"OWNER\":\"\u25CB\",\"TOWN\":\"\\\"q\\\"\","
            "\"VET\":\"\\\\\",\"NOTE\":\"\u266A\u266Bx\"}\n");
}

TEST(ExportTable, CsvQuotesOnlyWhereNeeded) {
  TempDir dir;
  writeFile("F", fieldFileOf({"SAY \"HI\"", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
  writeFile("A", "\",a\"b,c d, x ,,,,,,\r\n");
  const QuillResult r = runQuill({"export", "F", "A"});
  EXPECT_EQ(r.out,
            "\"SAY \"\"HI\"\"\",2,3,4,5,6,7,8,9,10\r\n\"\"\"\",\"a\"\"b\",c d, x ,,,,,,\r\n");
}

TEST(ExportTable, EmptyAndRepeatedNamesBecomeFieldNumbersInJson) {
  TempDir dir;
  writeFile("F", fieldFileOf({"A", "", "A", "FIELD 5", "", "LINE", "B", "C", "D", "E"}));
  writeFile("A", "1,2,3,4,5,6,7,8,9,10\r\n");
  const QuillResult r = runQuill({"export", "F", "A", "--format", "jsonl"});
  EXPECT_EQ(r.out,
            "{\"FIELD 1\":\"1\",\"FIELD 2\":\"2\",\"FIELD 3\":\"3\",\"FIELD 4\":\"4\",\"FIELD "
            "5\":\"5\",\"LINE\":\"6\",\"B\":\"7\",\"C\":\"8\",\"D\":\"9\",\"E\":\"10\"}\n");
  // In find's rows LINE is the line number's key, so a field of that name takes its number.
  const QuillResult f = runQuill({"find", "F", "A", "B=7", "--format", "jsonl"});
  EXPECT_EQ(
      f.out,
      "{\"LINE\":1,\"FIELD 1\":\"1\",\"FIELD 2\":\"2\",\"FIELD 3\":\"3\",\"FIELD 4\":\"4\","
      "\"FIELD 5\":\"5\",\"FIELD 6\":\"6\",\"B\":\"7\",\"C\":\"8\",\"D\":\"9\",\"E\":\"10\"}\n");
  // The keys export wrote are the keys import takes.
  const QuillResult in = runQuill({"import", "F", "B", "--format", "jsonl"}, r.out);
  EXPECT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(readFile("B"), "1,2,3,4,5,6,7,8,9,10\r\n");
}

TEST(ExportTable, NeverWritesOverTheDatabaseAndKeepsALinkALink) {
  TempDir dir;
  writeFile("F", fieldFileOf(kNames));
  writeFile("A", "1,2,3,4,5,6,7,8,9,10\r\n");
  const QuillResult over = runQuill({"export", "F", "A", "-o", "./A"});
  EXPECT_EQ(over.status, 2);
  EXPECT_EQ(over.err, "quill: the output \"./A\" is the answer file; nothing was written\n");
  EXPECT_EQ(runQuill({"export", "F", "A", "-o", "F"}).status, 2);
  EXPECT_EQ(readFile("A"), "1,2,3,4,5,6,7,8,9,10\r\n");
  EXPECT_EQ(readFile("F"), fieldFileOf(kNames));
  writeFile("target.csv", "old");
  std::filesystem::create_symlink("target.csv", "link.csv");
  EXPECT_EQ(runQuill({"export", "F", "A", "-o", "link.csv"}).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink("link.csv"));
  EXPECT_EQ(readFile("target.csv").substr(0, 5), "NAME,");
}

TEST(ExportTable, ARecordOfOtherThanTenItemsStopsTheExportAndLeavesNoFile) {
  TempDir dir;
  writeFile("F", fieldFileOf(kNames));
  writeFile("A", "1,2,3,4,5,6,7,8,9,10\r\n1,2,3\r\n");
  writeFile("old", "kept");
  const QuillResult r = runQuill({"export", "F", "A", "-o", "old"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "A:2: a record of 3 items, not 10 (quill check lists every such line)\n");
  EXPECT_EQ(readFile("old"), "kept");
  const QuillResult fresh = runQuill({"export", "F", "A", "-o", "new"});
  EXPECT_EQ(readFile("new"), "<missing>");
}

}  // namespace
}  // namespace quill::test
