// The end-to-end harness itself: capture parsing, and a pane running the fake `error` directly,
// which shows what the pane hands a program (environment, folder, descriptors).
#include <gtest/gtest.h>

#include <filesystem>

#include "tmux_session.h"

namespace quill::e2e {
namespace {

TEST(CaptureParseTest, ColoursRunOnAcrossLinesAndMapToThePcPalette) {
  // Colours set by one escape hold until changed: the second line sets only its foreground, so D
  // keeps the green background from the line above.
  Cells cells = parseCapture(
      "\x1b[97m\x1b[44mA\x1b[1;37;41mB\x1b[0m\x1b[38;5;11;48;5;2m\xe2\x96\x84\n"
      "\x1b[30mD\n",
      4);
  ASSERT_EQ(cells.rows(), 2);
  // ANSI and the PC palette swap red and blue: 44 (ANSI blue, 4) reads as PC 1, and 41 (ANSI red,
  // 1) as PC 4.
  EXPECT_EQ(cells.at(1, 1).pc(), (PcPair{15, 1}));
  EXPECT_EQ(cells.at(1, 2).pc(), (PcPair{15, 4}));  // bold white counts as bright white
  EXPECT_EQ(cells.at(1, 3).glyph, "▄");
  EXPECT_EQ(cells.at(1, 3).pc(), (PcPair{14, 2}));
  EXPECT_EQ(cells.at(1, 4).pc(), (PcPair{-1, -1}));  // never written: the default colours
  // The second line holds one glyph, so column 2 reads as a space.
  EXPECT_EQ(cells.text(2, 1, 2), "D ");
  EXPECT_EQ(cells.at(2, 1).pc(), (PcPair{0, 2}));
}

TEST(CaptureParseTest, DescriptorListingsDropTheStandardOnesAndTheListingsOwn) {
  // Descriptor 3 is the listing's own, open on the fd folder it reads; 11 must stay although it
  // begins with a 1.
  std::string listing =
      "total 0\n"
      "lr-x------ 1 u u 64 Dec 31 06:42 0 -> /dev/pts/3\n"
      "l-wx------ 1 u u 64 Dec 31 06:42 1 -> /tmp/log/error.log\n"
      "lrwx------ 1 u u 64 Dec 31 06:42 2 -> /dev/pts/3\n"
      "lr-x------ 1 u u 64 Dec 31 06:42 3 -> /proc/5905/fd\n"
      "lr-x------ 1 u u 64 Dec 31 06:42 4 -> /tmp/work/PETS\n"
      "l-wx------ 1 u u 64 Dec 31 06:42 11 -> pipe:[1519]\n";
  EXPECT_EQ(extraDescriptors(listing),
            (std::vector<std::string>{"4 -> /tmp/work/PETS", "11 -> pipe:[1519]"}));
}

TEST(FakeErrorTest, RecordsItsFolderAndOnlyTheStandardDescriptors) {
  TmuxSession pane{std::filesystem::path(QUILL_E2E_FAKES) / "error"};
  ASSERT_TRUE(pane.waitForExit());
  EXPECT_EQ(pane.exitStatus(), 0);
  EXPECT_NE(pane.transcript().find("FAKE ERROR RAN"), std::string::npos) << pane.transcript();
  std::string log = pane.fakeLog("error.log");
  EXPECT_NE(log.find("args: 0\n"), std::string::npos) << log;
  // The path is compared with symlinks resolved, so the log must hold the physical folder.
  EXPECT_NE(log.find("cwd: " + std::filesystem::canonical(pane.workDir()).string() + "\n"),
            std::string::npos)
      << log;
  // A descriptor leaked by the pane itself would show here, before tests of real programs make the
  // same check.
  EXPECT_EQ(extraDescriptors(log), std::vector<std::string>{}) << log;
}

}  // namespace
}  // namespace quill::e2e
