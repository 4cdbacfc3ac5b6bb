// quill view's frequency sheet in a real terminal, live: records that QXSTART appends in
// another window while the sheet is open are counted, a rewrite by another program is counted
// anew, and Enter shows the records of an answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "child_process.h"
#include "steps.h"
#include "temp_dir.h"
#include "tmux_session.h"

namespace quill::e2e {
namespace {

namespace fs = std::filesystem;

std::string records(std::string_view town, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += "OLD" + std::to_string(i) + "," + std::string(town) + ",31,CAT,,RED,RICE,GOLF,,OK\r\n";
  }
  return out;
}

TEST(ViewSheetBesideQxstart, RecordsTypedWhileTheSheetIsOpenAreCounted) {
  TmuxSession typing{installed("QX2")};
  const fs::path dir = typing.workDir();
  test::writeFile(dir / "PETS", kFieldFileBytes);
  test::writeFile(dir / "PETS.ANS", records("ROME", 30) + records("LIMA", 10));
  ASSERT_NO_FATAL_FAILURE(startAnswering(typing, "PETS", "PETS.ANS"));
  TmuxSession::Options options{
      80, 25, {"view", (dir / "PETS").string(), (dir / "PETS.ANS").string()}};
  TmuxSession view{installed("quill"), options};
  ASSERT_TRUE(view.waitFor("record 1 of 40"));
  view.sendKeys("Tab");
  view.sendText("F");
  ASSERT_TRUE(view.waitFor("TOWN: 2 answers in 40 records")) << view.dump();
  ASSERT_TRUE(view.waitFor("LIMA        10   25.0%")) << view.dump();

  // A record typed in QXSTART: a new answer, counted with no key pressed in the view.
  typeRecord(typing, kFields, {"NEW0", "OSLO", "1", "P", "", "H", "F", "S", "C", "N"});
  keepRecord(typing);
  ASSERT_TRUE(view.waitFor("TOWN: 3 answers in 41 records")) << view.dump();
  ASSERT_TRUE(view.waitFor("OSLO         1    2.4%")) << view.dump();
  typeRecord(typing, kFields, {"NEW1", "LIMA", "1", "P", "", "H", "F", "S", "C", "N"});
  keepRecord(typing);
  ASSERT_TRUE(view.waitFor("LIMA        11   26.2%")) << view.dump();

  // Another program rewrites the file: counted anew.
  const int removed = test::waitForExit(test::spawnProgram(
      installed("quill"), {"remove", (dir / "PETS").string(), (dir / "PETS.ANS").string(),
                           "--where", "TOWN=ROME", "--no-backup"}));
  ASSERT_EQ(removed, 0);
  ASSERT_TRUE(view.waitFor("TOWN: 2 answers in 12 records")) << view.dump();

  // Enter on the first answer (LIMA, the most frequent now): the table of its records.
  view.sendKeys("Enter");
  ASSERT_TRUE(view.waitFor("filtered: 11 of 12")) << view.dump();
  view.sendText("q");
  ASSERT_TRUE(view.waitForExit());
  EXPECT_EQ(view.exitStatus(), 0);
}

}  // namespace
}  // namespace quill::e2e
