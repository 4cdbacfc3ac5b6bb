// The device's character set and key timing from the environment: the locale as the C library
// loads it (a name it does not know is the C locale), an 8-bit locale made with localedef whose
// glyphs go out and whose typed bytes come in through its own table, and ESCDELAY.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "env_settings.h"
#include "polling.h"
#include "pty_run.h"
#include "temp_dir.h"
#include "terminal/locale_charset.h"
#include "terminal/tty_terminal.h"

namespace quill {
namespace {

using test::PtyRun;
using test::runOnPty;
using test::sleepsInPpoll;
using test::writeText;

constexpr winsize kFullSize{25, 80, 0, 0};

// The character set of the locale that the first of LC_ALL, LC_CTYPE and LANG names, as the C
// library has it: a UTF-8 name that no installed locale answers to is the C locale, as it is for
// the C library and for a terminal started in the same environment.
TEST(LocaleCharsetTest, IsWhatTheCLibraryLoadsNotWhatTheNameSays) {
  const struct {
    const char* all;
    const char* ctype;
    const char* lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, "C.UTF-8", true}, {nullptr, nullptr, "xx_XX.UTF-8", false},
      {nullptr, nullptr, "C", false},      {nullptr, nullptr, nullptr, false},
      {"C", nullptr, "C.UTF-8", false},    {nullptr, "C.UTF-8", "C", true},
      {"", "", "C.UTF-8", true},
  };
  for (const auto& c : cases) {
    test::EnvSettings env({{"LC_ALL", c.all}, {"LC_CTYPE", c.ctype}, {"LANG", c.lang}});
    const LocaleCharset charset = localeCharset();
    const std::string where = std::string(c.all ? c.all : "-") + " " + (c.ctype ? c.ctype : "-") +
                              " " + (c.lang ? c.lang : "-");
    EXPECT_EQ(charset.utf8, c.utf8) << where;
    EXPECT_FALSE(charset.eightBit) << where;
    if (!c.utf8) {
      EXPECT_EQ(charset.codeset, "ANSI_X3.4-1968") << where;
    }
  }
}

// A Latin-1 locale of its own, made with localedef in a private folder (LOCPATH).
class LatinOneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new test::ScratchDir("quill-locale");
    const std::string out = (folder_->path() / kName).string();
    const pid_t child = ::fork();
    if (child == 0) {
      if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(126);
      if (std::freopen("/dev/null", "w", stderr) == nullptr) ::_exit(126);
      ::execlp("localedef", "localedef", "-c", "-i", "de_DE", "-f", "ISO-8859-1", out.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    made_ = std::filesystem::exists(folder_->path() / kName / "LC_CTYPE");
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    if (!made_) GTEST_SKIP() << "localedef could not make a de_DE ISO-8859-1 locale here";
  }
  test::EnvSettings inLocale() const {
    return test::EnvSettings({{"LOCPATH", folder_->path().c_str()},
                              {"LC_ALL", nullptr},
                              {"LC_CTYPE", nullptr},
                              {"LANG", kName}});
  }

  static constexpr const char* kName = "de_DE.ISO-8859-1";
  static inline test::ScratchDir* folder_ = nullptr;
  static inline bool made_ = false;
};

TEST_F(LatinOneTest, TheLocalesTablesHoldWhatLatinOneHasAndNoControl) {
  test::EnvSettings env = inLocale();
  const LocaleCharset charset = localeCharset();
  EXPECT_EQ(charset.codeset, "ISO-8859-1");
  EXPECT_FALSE(charset.utf8);
  ASSERT_TRUE(charset.eightBit);
  const cp437::EightBitSet& set = *charset.eightBit;
  const struct {
    unsigned char cp437;
    char shown;
  } glyphs[] = {{0x82, '\xE9'}, {0xE1, '\xDF'}, {0xAB, '\xBD'}, {0xA4, '\xF1'}, {0x9C, '\xA3'},
                {'A', 'A'},     {0xDB, '#'},    {0xCD, '='},    {0x01, '?'},    {0xFF, ' '}};
  for (const auto& g : glyphs) EXPECT_EQ(cp437::showIn(set, g.cp437), g.shown) << int(g.cp437);
  for (int b = 0; b < 256; ++b) {
    const unsigned char shown = set.shown[static_cast<std::size_t>(b)];
    EXPECT_TRUE(shown == 0 || (shown >= 0x20 && shown < 0x7F) || shown >= 0xA0) << b;
  }
  EXPECT_EQ(set.typed[0xE9 - 0x80], U'\u00E9');
  EXPECT_EQ(set.typed[0xBD - 0x80], U'\u00BD');
  EXPECT_EQ(set.typed[0x85 - 0x80], U'\0') << "a C1 control types nothing";
}

// On the terminal: the stored é ß ½ ñ £ go out as Latin-1 bytes, the full block (which Latin-1
// lacks) as its stand-in; é ß ½ typed as Latin-1 bytes are those characters.
TEST_F(LatinOneTest, GlyphsGoOutAndTypedBytesComeInInTheLocalesSet) {
  test::EnvSettings env = inLocale();
  const PtyRun run = runOnPty(
      "xterm-256color", kFullSize,
      [](TtyTerminal& terminal) {
        Screen screen;
        screen.print("\x82\xE1\xAB\xA4\x9C\xDB");
        terminal.present(screen);
        std::string keys = describe(terminal.waitKey());
        keys += " " + describe(terminal.waitKey());
        return keys + " " + describe(terminal.waitKey());
      },
      [](int master, pid_t) { writeText(master, "\xE9\xDF\xBD"); });
  EXPECT_EQ(run.result, "'\u00E9' '\u00DF' '\u00BD'");
  EXPECT_NE(run.shown.find("\xE9\xDF\xBD\xF1\xA3#"), std::string::npos);
  EXPECT_EQ(run.shown.find("\xC3"), std::string::npos) << "no UTF-8";
}

// ESCDELAY, in milliseconds as ncurses reads it, sets how long an ESC waits for the rest of a
// key: an arrow whose bytes come far apart is still an arrow.
TEST(EscDelayTest, SetsHowLongAnEscWaitsForTheRestOfAKey) {
  const struct {
    const char* value;
    long ms;
  } cases[] = {{nullptr, 50}, {"", 50}, {"300", 300}, {"0", 0}, {"x", 50}, {"-5", 50}};
  for (const auto& c : cases) {
    test::EnvSettings env({{"ESCDELAY", c.value}});
    const PtyRun run = runOnPty(
        "xterm-256color", kFullSize,
        [](TtyTerminal& terminal) { return std::to_string(terminal.escDelay().count()); },
        [](int, pid_t) {});
    EXPECT_EQ(run.result, std::to_string(c.ms)) << (c.value ? c.value : "(unset)");
  }
  test::EnvSettings env({{"ESCDELAY", "10000"}});
  const PtyRun run = runOnPty(
      "xterm-256color", kFullSize,
      [](TtyTerminal& terminal) { return describe(terminal.waitKey()); },
      [](int master, pid_t child) {
        writeText(master, "\x1b");
        // The ESC is taken and held: the program sleeps for the rest, which comes later.
        const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0);
        EXPECT_TRUE(test::pollUntil([&] {
          int typed = -1;
          ::ioctl(slave, FIONREAD, &typed);
          return typed == 0 && sleepsInPpoll(child);
        }));
        ::close(slave);
        writeText(master, "[A");
      });
  EXPECT_EQ(run.result, "Up");
}

}  // namespace
}  // namespace quill
