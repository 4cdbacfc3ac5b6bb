// The answer file's faces as quill and the view use them: the split of a record line and the
// problem of a line that is none; the rewrite with its change list, each of its calls failed in
// turn, and its refusals; the read-back of lines at their offsets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "failing_file_calls.h"
#include "files/answer_rewrite.h"
#include "files/answer_rules.h"
#include "files/line_changes.h"
#include "files/open_file.h"
#include "files/record_fetch.h"
#include "temp_dir.h"

namespace quill::test {
namespace {

struct SplitCase {
  std::string bytes;
  long long count;
  std::string first;
  std::string tenth;
  std::string problem;  // of a line of these bytes, held
};

class RecordLineSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(RecordLineSplit, GivesTheItemsTheirCountAndTheOneProblem) {
  const SplitCase& c = GetParam();
  const SplitLine split = splitRecordLine(c.bytes);
  EXPECT_EQ(split.count, c.count);
  EXPECT_EQ(split.items[0], c.first);
  EXPECT_EQ(split.items[9], c.tenth);
  RecordLine line;
  line.held = true;
  line.bytes = c.bytes;
  line.itemCount = split.count;
  EXPECT_EQ(lineProblem(line), c.problem);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RecordLineSplit,
    ::testing::Values(SplitCase{"A,B,C,D,E,F,G,H,I,J", 10, "A", "J", ""},
                      SplitCase{",,,,,,,,,", 10, "", "", ""},
                      SplitCase{"", 1, "", "", "a record of 1 item, not 10"},
                      SplitCase{"A,B,C", 3, "A", "", "a record of 3 items, not 10"},
                      // The eleventh item is not the tenth's tail: the line is no record.
                      SplitCase{"A,B,C,D,E,F,G,H,I,J,K", 11, "A", "J",
                                "a record of 11 items, not 10"}));

TEST(LineProblem, AnOverlongAnswerIsToldBeforeTheCount) {
  RecordLine line;
  line.itemCount = 3;
  line.longItemOffset = 41;
  EXPECT_EQ(lineProblem(line),
            "an answer longer than 67108864 bytes, more than the readers hold (byte 42)");
}

const std::string kRex = "REX,DOG,BOXER,FAWN,8,M,RAJ,LEEDS,DR JONES,\r\n";

class AnswerRewriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile("F", "NAME\r\nKIND\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    writeFile("A", kRex);
  }
  TempDir dir_;
};

// The lock held past the patience is a refusal of its own kind, which the view waits on; a
// refusal of another kind is not taken for it, whatever its text says.
TEST_F(AnswerRewriteTest, AHeldLockIsToldApartByItsKindNotByItsText) {
  const OpenFile field(Mode::Input, "F", "field file");
  const FieldFileOf fieldFile{field.descriptor(), "F"};
  const int fd = ::open("A", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_THROW(AnswerRewrite("A", false, fieldFile, std::chrono::milliseconds(0)), AnswerFileBusy);
  ::close(fd);
  // The field file under a second name that reads like the lock's message.
  ASSERT_EQ(::link("F", "F is in use"), 0);
  try {
    AnswerRewrite("F is in use", false, fieldFile, std::chrono::milliseconds(0));
    ADD_FAILURE() << "the field file taken as the answer file";
  } catch (const AnswerFileBusy& e) {
    ADD_FAILURE() << "taken for a held lock: " << e.what();
  } catch (const Refusal& e) {
    EXPECT_NE(std::string(e.what()).find("is in use"), std::string::npos) << e.what();
  }
}

const std::string kTom = "TOM,CAT,TABBY,GREY,6,F,JOE,BATH,DR REED,SHY\r\n";
const std::string kTomEdited = "TOM,CAT,TABBY,GREY,7,F,JOE,BATH,DR REED,SHY\r\n";

// One change through the rewrite face, with a backup, under `calls`; the Fault's message, or "".
std::string changeSecondLine(FileCalls& calls) {
  const FileCallsOverride seam(calls);
  try {
    const OpenFile field(Mode::Input, "F", "field file");
    AnswerRewrite rewrite("A", false, FieldFileOf{field.descriptor(), "F"});
    const auto from = static_cast<long long>(kRex.size());
    writeNew(rewrite, {Change{from, from + static_cast<long long>(kTom.size()), kTomEdited}},
             fileSize(rewrite.oldFile()), RewriteOptions{});
  } catch (const Fault& e) {
    return e.what();
  }
  return "";
}

std::vector<std::string> temporariesLeft() {
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.find(".quill-") != std::string::npos) left.push_back(name);
  }
  return left;
}

TEST_F(AnswerRewriteTest, EveryFailedCallLeavesTheOldFileOrTheNewOneAndSaysWhich) {
  writeFile("A", kRex + kTom);
  FailingFileCalls clean;
  ASSERT_EQ(changeSecondLine(clean), "");
  ASSERT_EQ(readFile("A"), kRex + kTomEdited);
  for (const FileCall kind : {FileCall::Open, FileCall::Write, FileCall::Sync, FileCall::Rename,
                              FileCall::SyncFolder, FileCall::Link, FileCall::Chmod}) {
    EXPECT_GT(clean.count(kind), 0) << nameOf(kind);
  }
  for (const FailedCall& f : failedCallsOf(clean.counts())) {
    SCOPED_TRACE(f.what());
    writeFile("A", kRex + kTom);
    std::filesystem::remove("A~");
    FailingFileCalls calls;
    f.applyTo(calls);
    const std::string fault = changeSecondLine(calls);
    ASSERT_NE(fault, "");
    if (readFile("A") == kRex + kTom) {
      EXPECT_NE(fault.find("; nothing was changed"), std::string::npos) << fault;
    } else {
      EXPECT_EQ(readFile("A"), kRex + kTomEdited);
      EXPECT_NE(fault.find("the new answer file is in place"), std::string::npos) << fault;
    }
    EXPECT_EQ(temporariesLeft(), std::vector<std::string>{});
  }
}

TEST_F(AnswerRewriteTest, LinesAreReadBackInBatchesInTheOrderAsked) {
  writeFile("A", kRex + kTom + kRex);
  const OpenFile answers(Mode::Input, "A", "answer file");
  const auto rex = static_cast<std::size_t>(kRex.size() - 2);
  const auto tom = static_cast<std::size_t>(kTom.size() - 2);
  const auto second = static_cast<long long>(kRex.size());
  const auto third = second + static_cast<long long>(kTom.size());
  std::vector<std::string> got;
  // A budget of one line a batch, and of all three.
  for (const std::size_t budget : {std::size_t{1}, std::size_t{1} << 20}) {
    got.clear();
    RecordFetcher fetcher(answers.descriptor(), "A", budget,
                          [&](const LinePlace& place, std::string_view bytes) {
                            got.push_back(std::to_string(place.line) + ":" + std::string(bytes));
                          });
    fetcher.add({3, third, rex});
    fetcher.add({1, 0, rex});
    fetcher.add({2, second, tom});
    fetcher.finish();
    EXPECT_EQ(got, (std::vector<std::string>{"3:" + kRex.substr(0, rex), "1:" + kRex.substr(0, rex),
                                             "2:" + kTom.substr(0, tom)}));
  }
}

}  // namespace
}  // namespace quill::test
