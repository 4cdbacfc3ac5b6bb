// The field file and the answer file: the worked example byte for byte both ways, files made by
// other means, appending across runs, rewinding, and bytes above 0x7F.
#include "datafiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/fault.h"
#include "files/answer_rules.h"
#include "harness.h"

namespace quill {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Runs the field-file and answer-file functions on real files and compares whole contents, so
// separators and line ends are checked along with the items. Tests of writing create or append,
// write, close, and then read the raw bytes; tests of reading lay down raw bytes first and then
// open them. All calls of a test go through one FileStore, which keeps the open file of each role
// between calls, so the order of open, use and close matters. files_ is declared after dir_ and is
// therefore destroyed before it.
class DataFilesTest : public ::testing::Test {
 protected:
  TempDir dir_;
  FileStore files_;
};

const FieldNames kExampleNames = {"NAME", "TOWN", "AGE",   "PET", "",
                                  "HAIR", "FOOD", "SPORT", "CAR", "NOTE"};
const Record kExampleRecord = {"ANN", "ROME", "31", "CAT", "", "RED", "RICE", "GOLF", "", "OK"};

// Each int must fit in one byte, because the cast to char drops the higher bits.
std::string fromHex(const std::vector<int>& bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

TEST_F(DataFilesTest, WorkedExampleIsWrittenByteForByte) {
  createFieldFile(files_, "PETS");
  for (const auto& name : kExampleNames) writeFieldName(files_, name);
  closeFieldFile(files_);
  std::string field = readFile("PETS");
  // The ten names hold 34 bytes and each line adds CR LF: 34 + 10 * 2 = 54. The empty fifth name
  // still costs its two bytes.
  EXPECT_EQ(field.size(), 54u);
  EXPECT_EQ(field, "NAME\r\nTOWN\r\nAGE\r\nPET\r\n\r\nHAIR\r\nFOOD\r\nSPORT\r\nCAR\r\nNOTE\r\n");

  openAnswerFileForAppend(files_, "PETREC");
  appendRecord(files_, kExampleRecord);
  closeAnswerFile(files_);
  // 25 bytes of answers, 9 commas and CR LF make 36. An empty answer shows as two commas in a row,
  // and no comma follows the tenth.
  EXPECT_EQ(readFile("PETREC"),
            fromHex({0x41, 0x4E, 0x4E, 0x2C, 0x52, 0x4F, 0x4D, 0x45, 0x2C, 0x33, 0x31, 0x2C,
                     0x43, 0x41, 0x54, 0x2C, 0x2C, 0x52, 0x45, 0x44, 0x2C, 0x52, 0x49, 0x43,
                     0x45, 0x2C, 0x47, 0x4F, 0x4C, 0x46, 0x2C, 0x2C, 0x4F, 0x4B, 0x0D, 0x0A}));
  // recordLine gives the text without the line end; appendRecord's output in the file has it.
  EXPECT_EQ(recordLine(kExampleRecord), "ANN,ROME,31,CAT,,RED,RICE,GOLF,,OK");
}

TEST_F(DataFilesTest, WorkedExampleReadsBack) {
  writeFile("PETS", "NAME\r\nTOWN\r\nAGE\r\nPET\r\n\r\nHAIR\r\nFOOD\r\nSPORT\r\nCAR\r\nNOTE\r\n");
  writeFile("PETREC", "ANN,ROME,31,CAT,,RED,RICE,GOLF,,OK\r\n");
  openFieldFile(files_, "PETS");
  EXPECT_FALSE(fieldFileAtEnd(files_));
  EXPECT_EQ(readFieldNames(files_), kExampleNames);
  // Reading the ten names uses up the last line end too, so the end is seen without a further
  // read.
  EXPECT_TRUE(fieldFileAtEnd(files_));

  openAnswerFile(files_, "PETREC");
  EXPECT_FALSE(answerFileAtEnd(files_));
  EXPECT_EQ(readRecord(files_), kExampleRecord);
  EXPECT_TRUE(answerFileAtEnd(files_));
}

// Slots past the end of the list stay empty strings. The list must not hold more items than
// FieldNames has slots, since the index is not checked.
FieldNames names(std::initializer_list<const char*> list) {
  FieldNames out;
  size_t i = 0;
  for (const char* s : list) out[i++] = s;
  return out;
}

TEST_F(DataFilesTest, FieldFilesMadeByOtherMeans) {
  struct Case {
    std::string label;
    std::string bytes;
    std::optional<FieldNames> names;  // nothing: readFieldNames faults
  };
  // Names are taken as ten items, not ten lines. With eleven lines the last is left unread; with
  // "3A,3B" the comma makes two names, so the later ones move down a slot and the line "10" is
  // left over. Nine lines lack a tenth item, and the read faults.
  const std::vector<Case> cases = {
      {"empty file", "", std::nullopt},
      {"nine lines", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n", std::nullopt},
      {"eleven lines", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n",
       names({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"})},
      {"comma in line 3", "1\r\n2\r\n3A,3B\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n",
       names({"1", "2", "3A", "3B", "4", "5", "6", "7", "8", "9"})},
      {"ten empty names", "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n", FieldNames{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeFile("FIELDS", c.bytes);
    openFieldFile(files_, "FIELDS");
    // Ten empty names are not an empty file: their line ends are still to be read, so the end is
    // not reached at opening.
    EXPECT_EQ(fieldFileAtEnd(files_), c.bytes.empty());
    if (c.names) {
      EXPECT_EQ(readFieldNames(files_), *c.names);
    } else {
      EXPECT_THROW(readFieldNames(files_), Fault);
    }
    closeFieldFile(files_);
  }
}

// Works as names() does, for a Record, with the same limit on the length of the list.
Record rec(std::initializer_list<const char*> list) {
  Record out;
  size_t i = 0;
  for (const char* s : list) out[i++] = s;
  return out;
}

// Reads records the way the find program does: test for the end before every read.
struct Reading {
  std::vector<Record> records;
  bool lastReadFaulted = false;
};

// The records read before a fault are kept, and the fault only sets the flag, so a test can check
// both. Opening stands outside the try: a file that cannot be opened fails the test instead of
// passing for a bad read. The file is closed after a caught fault as well.
Reading readAll(FileStore& files, const std::string& name) {
  Reading out;
  openAnswerFile(files, name);
  try {
    while (!answerFileAtEnd(files)) out.records.push_back(readRecord(files));
  } catch (const Fault&) {
    out.lastReadFaulted = true;
  }
  closeAnswerFile(files);
  return out;
}

TEST_F(DataFilesTest, AnswerFilesMadeByOtherMeans) {
  struct Case {
    std::string label;
    std::string bytes;
    std::vector<Record> records;
    bool lastReadFaulted;
  };
  // A line end separates items just as a comma does, so a wrong count on one line shifts every
  // later read. Eleven items and then ten make 21: two full reads, the second starting at K, and a
  // third that finds only "10" and faults. Nine and ten make 19: one full read, then nine items
  // and a fault. At the end of the file a tenth item needs no line end.
  const std::vector<Case> cases = {
      {"empty file", "", {}, false},
      {"two records in order",
       "A,B,C,D,E,F,G,H,I,J\r\n1,2,3,4,5,6,7,8,9,10\r\n",
       {rec({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}),
        rec({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"})},
       false},
      {"ten empty answers", ",,,,,,,,,\r\n", {Record{}}, false},
      {"eleven items put the reads out of step",
       "A,B,C,D,E,F,G,H,I,J,K\r\n1,2,3,4,5,6,7,8,9,10\r\n",
       {rec({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}),
        rec({"K", "1", "2", "3", "4", "5", "6", "7", "8", "9"})},
       true},
      {"nine items take the first of the next line",
       "1,2,3,4,5,6,7,8,9\r\nA,B,C,D,E,F,G,H,I,J\r\n",
       {rec({"1", "2", "3", "4", "5", "6", "7", "8", "9", "A"})},
       true},
      {"last line without line end",
       "A,B,C,D,E,F,G,H,I,J",
       {rec({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"})},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeFile("ANSWERS", c.bytes);
    Reading got = readAll(files_, "ANSWERS");
    EXPECT_EQ(got.records, c.records);
    EXPECT_EQ(got.lastReadFaulted, c.lastReadFaulted);
  }
}

TEST_F(DataFilesTest, EmptyNamesAndAnswersMakeTheShortestFiles) {
  createFieldFile(files_, "F");
  for (int i = 0; i < kFieldCount; ++i) writeFieldName(files_, "");
  closeFieldFile(files_);
  // Ten empty names are ten bare line ends: 10 * 2 = 20 bytes.
  EXPECT_EQ(readFile("F").size(), 20u);
  openFieldFile(files_, "F");
  EXPECT_EQ(readFieldNames(files_), FieldNames{});
  EXPECT_TRUE(fieldFileAtEnd(files_));

  openAnswerFileForAppend(files_, "A");
  appendRecord(files_, Record{});
  closeAnswerFile(files_);
  EXPECT_EQ(readFile("A"), ",,,,,,,,,\r\n");
}

TEST_F(DataFilesTest, AppendingCreatesThenAddsAfterEarlierRuns) {
  const Record first = rec({"1", "", "", "", "", "", "", "", "", ""});
  const Record second = rec({"2", "", "", "", "", "", "", "", "", ""});
  openAnswerFileForAppend(files_, "A");
  appendRecord(files_, first);
  closeAnswerFile(files_);
  openAnswerFileForAppend(files_, "A");
  appendRecord(files_, second);
  appendRecord(files_, first);
  closeAnswerFile(files_);
  EXPECT_EQ(readAll(files_, "A").records, (std::vector<Record>{first, second, first}));
}

TEST_F(DataFilesTest, CreatingAFieldFileReplacesWhateverWasThere) {
  // The old content is far longer than the new, so any of it left behind would show after "ONLY".
  writeFile("F", std::string(5000, 'x') + ",y\r\n");
  createFieldFile(files_, "F");
  writeFieldName(files_, "ONLY");
  closeFieldFile(files_);
  EXPECT_EQ(readFile("F"), "ONLY\r\n");
}

TEST_F(DataFilesTest, RewindStartsAgainAtTheFirstRecord) {
  writeFile("A", "1,,,,,,,,,\r\n2,,,,,,,,,\r\n");
  openAnswerFile(files_, "A");
  EXPECT_EQ(readRecord(files_)[0], "1");
  rewindAnswerFile(files_, "A");
  // Both lines may already have been read into a buffer, so the rewind has to drop what was read
  // ahead; otherwise this read would give "2".
  EXPECT_EQ(readRecord(files_)[0], "1");
  EXPECT_EQ(readRecord(files_)[0], "2");
  EXPECT_TRUE(answerFileAtEnd(files_));
}

TEST_F(DataFilesTest, HighBytesAreOneByteEachBothWays) {
  std::string high;
  // These 128 bytes include no comma, CR or LF, so nothing in them splits an item. 0xFF is among
  // them because a reader that holds bytes as signed chars can take it for EOF (-1).
  for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
  createFieldFile(files_, "F");
  for (int i = 0; i < kFieldCount; ++i) writeFieldName(files_, high);
  closeFieldFile(files_);
  // Ten lines of 128 bytes plus CR LF: 1300 bytes. A UTF-8 encoding on the way out would make the
  // file larger.
  EXPECT_EQ(readFile("F").size(), 10 * (128u + 2));
  openFieldFile(files_, "F");
  FieldNames all;
  all.fill(high);
  EXPECT_EQ(readFieldNames(files_), all);

  Record record;
  record.fill(high);
  openAnswerFileForAppend(files_, "A");
  appendRecord(files_, record);
  closeAnswerFile(files_);
  // Ten answers of 128 bytes, nine commas and CR LF: 1280 + 9 + 2 = 1291.
  EXPECT_EQ(readFile("A").size(), 10 * 128u + 9 + 2);
  EXPECT_EQ(readAll(files_, "A").records, std::vector<Record>{record});
}

TEST_F(DataFilesTest, FaultsNameTheRoleAndTheFile) {
  try {
    openFieldFile(files_, "PETS");
    FAIL() << "no fault";
  } catch (const Fault& fault) {
    EXPECT_STREQ(fault.what(), "cannot open field file \"PETS\": No such file or directory");
  }
  writeFile("SHORT", "1,2,3\r\n");
  openAnswerFile(files_, "SHORT");
  try {
    readRecord(files_);
    FAIL() << "no fault";
  } catch (const Fault& fault) {
    // The message counts the items found before the end, here 1, 2 and 3, against the ten that a
    // record needs.
    EXPECT_STREQ(fault.what(),
                 "cannot read answer file \"SHORT\": it ends after 3 of the 10 items of a read");
  }
}

}  // namespace
}  // namespace quill
