// The main menu in a real terminal: its options screen cell by cell, unknown keys, the delete
// dialogue, the ways it ends (ESC, Ctrl-C and other signals, a program it cannot start), its idle
// wait, and terminals smaller and larger than 80 x 25.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "screens.h"
#include "tmux_session.h"

namespace quill::e2e {
namespace {

namespace fs = std::filesystem;

Picture withLabel(Picture picture, std::string_view text) {
  int length = static_cast<int>(glyphs(text).size());
  return picture.label(11, 5, text, kLabel, length);
}

const Picture& invalidScreen() {
  static const Picture picture = withLabel(optionsScreen(), " INVALID COMMAND         ");
  return picture;
}

const Picture& fileNameScreen() {
  static const Picture picture = withLabel(optionsScreen(), " FILENAME:              ");
  return picture;
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(waitForPicture(menu_, optionsScreen(), "the options screen"));
  }

  void touch(const std::string& name) { std::ofstream(menu_.workDir() / name) << "data\r\n"; }

  TmuxSession menu_{installed("QX2")};
};

TEST_F(MenuTest, DrawsTheOptionsScreenOnTheAlternateScreen) {
  // SetUp compared every cell; the picture lives on the alternate screen while the menu runs.
  EXPECT_TRUE(menu_.alternateOn());
  EXPECT_FALSE(menu_.paneDead());
}

class MenuUnknownKeyTest : public MenuTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MenuUnknownKeyTest, RingsAndShowsInvalidCommandThenStillTakesKeys) {
  int bells = menu_.bellCount();
  menu_.sendKeys(GetParam());
  ASSERT_TRUE(waitForPicture(menu_, invalidScreen(), "the INVALID COMMAND label"));
  EXPECT_TRUE(menu_.waitUntil([&] { return menu_.bellCount() > bells; }, "the bell"));
  EXPECT_FALSE(menu_.paneDead());

  // The menu is still reading keys: ESC ends it normally.
  menu_.sendKeys("Escape");
  ASSERT_TRUE(menu_.waitForExit());
  EXPECT_EQ(menu_.exitStatus(), 0);
}

// A letter that is no choice, and an arrow key, whose sequence starts with ESC.
INSTANTIATE_TEST_SUITE_P(Keys, MenuUnknownKeyTest, ::testing::Values("x", "Up"));

TEST_F(MenuTest, DeleteAsksAgainAfterAnEmptyNameThenRemovesTheNamedFile) {
  touch("OLD PETS");
  touch("KEEP");
  menu_.sendKeys("D");
  ASSERT_TRUE(waitForPicture(menu_, fileNameScreen(), "the FILENAME label"));

  int bells = menu_.bellCount();
  menu_.sendKeys("Enter");
  ASSERT_TRUE(menu_.waitUntil([&] { return menu_.bellCount() > bells; }, "the bell"));
  ASSERT_TRUE(waitForPicture(menu_, fileNameScreen(), "the FILENAME label again"));

  menu_.typeLine("OLD PETS");
  ASSERT_TRUE(menu_.waitUntil([&] { return !fs::exists(menu_.workDir() / "OLD PETS"); },
                              "the file to be deleted"));
  ASSERT_TRUE(waitForPicture(menu_, optionsScreen(), "the options screen without a label"));
  EXPECT_TRUE(fs::exists(menu_.workDir() / "KEEP"));
}

TEST_F(MenuTest, EscapeEndsWithStatusZeroAndLeavesTheAlternateScreen) {
  menu_.sendKeys("Escape");
  ASSERT_TRUE(menu_.waitForExit());
  EXPECT_EQ(menu_.exitStatus(), 0);
  EXPECT_FALSE(menu_.alternateOn());
}

TEST_F(MenuTest, CtrlCEndsWithStatus130AndLeavesTheAlternateScreen) {
  menu_.sendKeys("C-c");
  ASSERT_TRUE(menu_.waitForExit());
  EXPECT_EQ(menu_.exitStatus(), 130);
  EXPECT_FALSE(menu_.alternateOn());
}

// Signals end the menu like Ctrl-C, each with 128 + its number, the terminal put back.
class MenuSignalTest : public MenuTest, public ::testing::WithParamInterface<int> {};

TEST_P(MenuSignalTest, EndsWith128PlusTheSignalAndLeavesTheAlternateScreen) {
  ASSERT_EQ(::kill(menu_.panePid(), GetParam()), 0);
  ASSERT_TRUE(menu_.waitForExit());
  EXPECT_EQ(menu_.exitStatus(), 128 + GetParam());
  EXPECT_FALSE(menu_.alternateOn());
}

INSTANTIATE_TEST_SUITE_P(Signals, MenuSignalTest, ::testing::Values(SIGTERM, SIGHUP));

TEST_F(MenuTest, WaitingForAKeyUsesNoProcessorTime) {
  pid_t pid = menu_.panePid();
  long before = cpuTicks(pid);
  ASSERT_GE(before, 0);
  std::this_thread::sleep_for(2s);  // the span measured, not a wait for the program
  long after = cpuTicks(pid);
  EXPECT_LE(after - before, 1) << "clock ticks used in 2 s of waiting";
  EXPECT_FALSE(menu_.paneDead());
}

TEST_F(MenuTest, SmallTerminalShowsANoticeUntilItIsBigEnoughAgain) {
  menu_.resize(80, 24);
  ASSERT_TRUE(menu_.waitFor("Quillorant needs a terminal of 80 x 25; this one is 80 x 24."));
  menu_.resize(80, 25);
  ASSERT_TRUE(waitForPicture(menu_, optionsScreen(), "the options screen after the resize"));
  EXPECT_FALSE(menu_.paneDead());
}

TEST(MenuLargeTerminalTest, ShowsTheScreenAtTheTopLeftOfALargerTerminal) {
  TmuxSession menu{installed("QX2"), TmuxSession::Options{100, 30}};
  ASSERT_TRUE(waitForPicture(menu, optionsScreen(), "the options screen at the top left"));
  menu.sendKeys("x");
  ASSERT_TRUE(waitForPicture(menu, invalidScreen(), "the INVALID COMMAND label"));
}

// The menu copied alone into a folder: the program it is to start is not there.
TEST(MenuAloneTest, AChoiceWhoseProgramIsMissingEndsWithAMessage) {
  ScratchDir folder;
  fs::copy_file(installed("QX2"), folder.path() / "QX2");
  TmuxSession menu{folder.path() / "QX2"};
  ASSERT_TRUE(waitForPicture(menu, optionsScreen(), "the options screen"));

  menu.sendKeys("C");
  ASSERT_TRUE(menu.waitForExit());
  EXPECT_EQ(menu.exitStatus(), 1);
  EXPECT_FALSE(menu.alternateOn());
  EXPECT_NE(menu.transcript().find("QX2: cannot start QXCON: "), std::string::npos)
      << "the message names the missing program:\n"
      << menu.transcript();
}

}  // namespace
}  // namespace quill::e2e
