// The answer file's faces as quill and the view use them: the split of a record line and the
// problem of a line that is none, the rewrite's refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "files/answer_rewrite.h"
#include "files/answer_rules.h"
#include "files/open_file.h"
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

}  // namespace
}  // namespace quill::test
