// The construct and answer programs reached from the menu through real hand-overs: the field file
// and the answer file they write, byte for byte, the way back to the menu, and a fault that
// starts the program `error` with no descriptor of ours left open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "screens.h"
#include "steps.h"
#include "tmux_session.h"

namespace quill::e2e {
namespace {

namespace fs = std::filesystem;

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before any program opens it. Binary mode keeps CR LF pairs as given.
void writeBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ConstructTest, WritesTheFieldFileAndReturnsToTheMenu) {
  TmuxSession session{installed("QX2")};
  // A fatal failure inside a helper only returns from that helper, so this macro is what stops the
  // test itself from typing into the wrong screen.
  ASSERT_NO_FATAL_FAILURE(expectOptionsScreen(session));
  session.sendKeys("C");

  // The construct program paints its whole welcome screen over the menu's picture.
  Picture welcome;
  welcome.label(1, 27, " QUILLORANT ver.2.1 ", kLabel, 20)
      .put(4, 1, "Welcome to QX.  To continue please follow the prompts as they are given, if",
           kScreen)
      .put(5, 1, "you would like an extension please add it in the filename.  And remember, only ",
           kScreen)
      .put(6, 1, "ten fields are given, try to add everything you think you will need!", kScreen)
      .put(7, 1, "WOULD YOU LIKE TO CONTINUE (Y/N (CAPS ONLY))? ", kScreen);
  ASSERT_TRUE(waitForPicture(session, welcome, "the construct program's welcome screen"));
  EXPECT_TRUE(session.alternateOn());
  session.typeLine("Y");
  ASSERT_TRUE(session.waitForRow(5, "WHAT IS THE FILENAME YOU WOULD LIKE TO SAVE THE FILE UNDER?"));
  session.typeLine("PETS");
  // Each prompt is awaited before its answer is typed, which keeps the test in step with the
  // program. Prompt rows run from 7 to 16: for n = 10 the test waits for "FIELD #10?" on row 16
  // and types kFields[9].
  for (int n = 1; n <= 10; ++n) {
    ASSERT_TRUE(session.waitForRow(6 + n, "FIELD #" + std::to_string(n) + "?"));
    session.typeLine(kFields[n - 1]);
  }
  ASSERT_TRUE(session.waitForRow(
      18, "  THE MAX NUMBER OF TOPICS HAS BEEN REACHED, PRESS ANY KEY TO RETURN TO MENU"));
  // The file is read while the program still waits for a key, so its content has to be complete by
  // the time the closing prompt shows, not just after the program exits.
  EXPECT_EQ(slurp(session.workDir() / "PETS"), kFieldFileBytes);
  session.sendKeys("q");
  ASSERT_NO_FATAL_FAILURE(expectOptionsScreen(session));
  EXPECT_EQ(session.bellCount(), 0);
}

TEST(ConstructTest, KeysTypedBeforeItStartsAreKeptThroughTheHandOver) {
  TmuxSession session{installed("QX2")};
  ASSERT_NO_FATAL_FAILURE(expectOptionsScreen(session));
  // The reply to the welcome question is typed while the menu still shows its loading label.
  session.sendKeys("C");
  // There is deliberately no wait between the two sends. The filename prompt appears only if the
  // early reply survived the change of program; if it were dropped, the wait below would fail.
  session.typeLine("Y");
  ASSERT_TRUE(session.waitForRow(5, "WHAT IS THE FILENAME YOU WOULD LIKE TO SAVE THE FILE UNDER?"));
}

TEST(AnswerTest, AppendsRecordsWithOneCorrectedAndReturnsOnDone) {
  TmuxSession session{installed("QX2")};
  writeBytes(session.workDir() / "PETS", kFieldFileBytes);
  ASSERT_NO_FATAL_FAILURE(startAnswering(session, "PETS", "PETS.ANS"));

  // The two empty answers check that a blank keeps its place: they come out as the adjacent commas
  // in "CAT,,RED" and "GOLF,,OK".
  const Ten ann = {"ANN", "ROME", "31", "CAT", "", "RED", "RICE", "GOLF", "", "OK"};
  ASSERT_NO_FATAL_FAILURE(typeRecord(session, kFields, ann));
  ASSERT_NO_FATAL_FAILURE(keepRecord(session));

  // The Ü is typed as UTF-8 but expected in the file as the single byte 0x9A, its code in DOS code
  // page 437.
  const Ten bob = {"BOB", "MÜNCHEN", "40", "DOG", "X", "GREY", "BREAD", "TABLE TENNIS", "VW", "NO"};
  ASSERT_NO_FATAL_FAILURE(typeRecord(session, kFields, bob));
  session.typeLine("Y");
  ASSERT_TRUE(session.waitForRow(11, "NUMBER?"));
  // capture() is indexed from 0, so entries 0 and 9 are the first and the tenth field of the list.
  EXPECT_EQ(session.capture()[0], "1.NAME");
  EXPECT_EQ(session.capture()[9], "10.CAFÉ");
  // Choosing 3 replaces only AGE, so Bob's line must hold 41 where 40 was first typed, with the
  // other nine answers unchanged.
  session.typeLine("3");
  ASSERT_TRUE(session.waitForRow(12, "3.AGE>"));
  ASSERT_TRUE(session.waitForRow(13, ">?"));
  session.typeLine("41");

  ASSERT_NO_FATAL_FAILURE(expectRecordScreen(session));
  // DONE is given in place of a third record's first answer. The exact comparison below also
  // proves that it leaves no partial record behind.
  session.typeLine("DONE");
  ASSERT_NO_FATAL_FAILURE(expectOptionsScreen(session));
  EXPECT_EQ(slurp(session.workDir() / "PETS.ANS"),
            "ANN,ROME,31,CAT,,RED,RICE,GOLF,,OK\r\n"
            "BOB,M\x9aNCHEN,41,DOG,X,GREY,BREAD,TABLE TENNIS,VW,NO\r\n");
  EXPECT_EQ(slurp(session.workDir() / "PETS"), kFieldFileBytes);
}

// A field file that cannot be read: missing, or open but with too few names for the read.
struct BadFieldFile {
  const char* name;
  const char* bytes;  // nullptr: no such file
  // GoogleTest finds this through argument-dependent lookup. Without it, a failing parameter would
  // be printed as the raw bytes of the struct.
  friend void PrintTo(const BadFieldFile& file, std::ostream* out) { *out << file.name; }
};

class AnswerFaultTest : public ::testing::TestWithParam<BadFieldFile> {};

TEST_P(AnswerFaultTest, StartsErrorInTheSameFolderWithOnlyTheStandardDescriptors) {
  TmuxSession session{installed("QX2")};
  if (GetParam().bytes != nullptr) {
    writeBytes(session.workDir() / "PETS", GetParam().bytes);
  }
  ASSERT_NO_FATAL_FAILURE(expectOptionsScreen(session));
  session.sendKeys("A");
  ASSERT_TRUE(session.waitForRow(9, "NAME OF FIELD FILE?"));
  session.typeLine("PETS");

  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitStatus(), 0) << "the fake error ends with 0";
  EXPECT_FALSE(session.alternateOn()) << "the terminal is handed to error as the shell had it";
  EXPECT_NE(session.transcript().find("FAKE ERROR RAN"), std::string::npos) << session.transcript();
  std::string log = session.fakeLog("error.log");
  // Stops here when the log was never written, so that the checks below judge real content.
  ASSERT_NE(log, "<missing>");
  EXPECT_NE(log.find("args: 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("mark: none\n"), std::string::npos) << "the hand-over mark is ours: " << log;
  // The path is canonical so that symbolic links in the scratch folder's path do not cause a
  // mismatch, and the closing newline keeps a longer path with the same beginning from matching.
  EXPECT_NE(log.find("cwd: " + fs::canonical(session.workDir()).string() + "\n"), std::string::npos)
      << log;
  EXPECT_EQ(extraDescriptors(log), std::vector<std::string>{}) << log;
}

// The last argument turns each case's name into the test's suffix, such as "/TwoNames", so names
// must be unique and made of characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(FieldFiles, AnswerFaultTest,
                         ::testing::Values(BadFieldFile{"Missing", nullptr},
                                           BadFieldFile{"TwoNames", "NAME\r\nTOWN\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quill::e2e
