// The terminfo reader: built entries of both number formats and damaged ones, the folders in the
// library's order, and every entry of this machine's database read as libtinfo reads it.
#include "terminal/terminfo.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "env_settings.h"
#include "temp_dir.h"

// libtinfo, for the comparison only; last, since <term.h> defines macros with common names.
#include <term.h>

namespace quill {
namespace {

namespace fs = std::filesystem;

void put16(std::string& out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, long v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A compiled entry with 29 booleans (bce last), 14 numbers (colors last) and 29 strings (smcup
// last), in the 16-bit or the 32-bit number format.
std::string entry(bool wide, bool bce, long colours, bool smcup) {
  const std::string names = "test|a test terminal";
  const std::string table = smcup ? std::string("\x1b[?1049h") + '\0' : std::string();
  std::string out;
  put16(out, wide ? 01036 : 0432);
  put16(out, static_cast<int>(names.size() + 1));
  put16(out, 29);
  put16(out, 14);
  put16(out, 29);
  put16(out, static_cast<int>(table.size()));
  out += names;
  out += '\0';
  for (int i = 0; i < 29; ++i) out += static_cast<char>(i == 28 ? (bce ? 1 : 0) : 0);
  if (out.size() % 2 != 0) out += '\0';
  for (int i = 0; i < 14; ++i) {
    const long v = i == 13 ? colours : -1;
    if (wide) {
      put32(out, v);
    } else {
      put16(out, static_cast<int>(v));
    }
  }
  for (int i = 0; i < 29; ++i) put16(out, i == 28 && smcup ? 0 : -1);
  return out + table;
}

TEST(TermInfoParse, ReadsBceColoursAndTheAlternateScreenInBothFormats) {
  const struct {
    bool wide;
    bool bce;
    long colours;
    bool smcup;
  } cases[] = {{false, true, 256, true},
               {false, false, 8, false},
               {true, true, 256, true},
               {true, false, 16777216, false},
               {false, false, -1, true}};
  for (const auto& c : cases) {
    const std::optional<TermInfo> info = parseTermInfo(entry(c.wide, c.bce, c.colours, c.smcup));
    ASSERT_TRUE(info) << c.wide << " " << c.colours;
    EXPECT_EQ(info->bce, c.bce);
    EXPECT_EQ(info->colours, c.colours > 0 ? c.colours : 8) << "absent colours: 8";
    EXPECT_EQ(info->altScreen, c.smcup);
  }
}

TEST(TermInfoParse, RefusesDamagedEntries) {
  const std::string good = entry(false, true, 256, true);
  std::string badMagic = good;
  badMagic[0] = 'X';
  std::string hugeCount = good;
  hugeCount[6] = '\x7f';  // numbers that run past the end
  for (const std::string& bytes :
       {std::string(), good.substr(0, 11), good.substr(0, good.size() - 2), badMagic, hugeCount}) {
    EXPECT_FALSE(parseTermInfo(bytes)) << bytes.size();
  }
}

TEST(TermInfoFolders, FollowTheLibrarysOrder) {
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  {
    test::EnvSettings env({{"TERMINFO", nullptr}, {"HOME", nullptr}, {"TERMINFO_DIRS", nullptr}});
    EXPECT_EQ(terminfoFolders(), system);
  }
  test::EnvSettings env({{"TERMINFO", "/t"}, {"HOME", "/h"}, {"TERMINFO_DIRS", "/d1::/d2"}});
  std::vector<std::string> want = {"/t", "/h/.terminfo", "/d1"};
  want.insert(want.end(), system.begin(), system.end());
  want.push_back("/d2");
  want.insert(want.end(), system.begin(), system.end());
  EXPECT_EQ(terminfoFolders(), want);
}

TEST(TermInfoRead, TakesTheFirstFolderThatHoldsTheEntryAndOnlyPlainNames) {
  test::TempDir dir;
  const fs::path first = dir.path() / "first";
  const fs::path second = dir.path() / "second";
  fs::create_directories(first / "x");
  fs::create_directories(second / "x");
  fs::create_directories(second / "78");
  test::writeFile(second / "x" / "xtest", entry(false, true, 256, true));
  test::writeFile(second / "78" / "xhex", entry(true, false, 16, false));
  test::writeFile(first / "x" / "xbad", "not an entry");
  const std::vector<std::string> folders = {first.string(), second.string()};

  const std::optional<TermInfo> found = readTermInfo("xtest", folders);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->colours, 256);
  const std::optional<TermInfo> hex = readTermInfo("xhex", folders);
  ASSERT_TRUE(hex);
  EXPECT_EQ(hex->colours, 16);
  EXPECT_FALSE(readTermInfo("xbad", folders)) << "a damaged entry found nowhere else";
  for (const char* name : {"", "xmissing", "../x/xtest", "x/xtest", "."}) {
    EXPECT_FALSE(readTermInfo(name, folders)) << name;
  }
}

// What stands in an earlier folder in place of an entry hides nothing: a damaged entry, a FIFO
// (whose open or read would block for ever), a link to the terminal, a folder. The search goes on
// to the good entry behind it, and nothing waits.
TEST(TermInfoRead, PassesOverWhatIsNoGoodEntryWithoutWaiting) {
  test::TempDir dir;
  const fs::path early = dir.path() / "early";
  const fs::path late = dir.path() / "late";
  for (const char* name : {"xdamaged", "xfifo", "xtty", "xfolder"}) {
    fs::create_directories(early / "x");
    fs::create_directories(late / "x");
    test::writeFile(late / "x" / name, entry(true, true, 256, true));
  }
  test::writeFile(early / "x" / "xdamaged", entry(false, false, 8, false).substr(0, 20));
  ASSERT_EQ(::mkfifo((early / "x" / "xfifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/tty", early / "x" / "xtty");
  fs::create_directories(early / "x" / "xfolder");
  const std::vector<std::string> folders = {early.string(), late.string()};
  for (const char* name : {"xdamaged", "xfifo", "xtty", "xfolder"}) {
    const std::optional<TermInfo> info = readTermInfo(name, folders);
    ASSERT_TRUE(info) << name;
    EXPECT_EQ(info->colours, 256) << name;
    EXPECT_TRUE(info->bce) << name;
  }
  EXPECT_FALSE(readTermInfo("xfifo", {early.string()})) << "a FIFO alone is no entry";
}

// Every entry of the system's database, as the reader and as libtinfo read it.
TEST(TermInfoRead, EveryEntryOfThisMachineReadsAsLibtinfoReadsIt) {
  test::EnvSettings env({{"TERMINFO", nullptr}, {"TERMINFO_DIRS", nullptr}});
  const std::vector<std::string> folders = terminfoFolders();
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int compared = 0;
  for (const std::string& folder :
       {std::string("/lib/terminfo"), std::string("/usr/share/terminfo")}) {
    std::error_code ec;
    for (const auto& sub : fs::directory_iterator(folder, ec)) {
      for (const auto& file : fs::directory_iterator(sub.path(), ec)) {
        const std::string name = file.path().filename().string();
        int err = 0;
        if (setupterm(name.c_str(), fd, &err) != 0) {
          // A hard-copy or generic entry is refused but loaded all the same: let it go too.
          if (cur_term != nullptr) del_curterm(cur_term);
          continue;
        }
        const std::optional<TermInfo> info = readTermInfo(name, folders);
        ASSERT_TRUE(info) << name;
        const int colours = tigetnum("colors");
        const char* smcup = tigetstr("smcup");
        EXPECT_EQ(info->colours, colours > 0 ? colours : 8) << name;
        EXPECT_EQ(info->bce, tigetflag("bce") > 0) << name;
        EXPECT_EQ(info->altScreen, smcup != nullptr && smcup != reinterpret_cast<char*>(-1))
            << name;
        del_curterm(cur_term);
        ++compared;
      }
    }
  }
  ::close(fd);
  EXPECT_GT(compared, 10) << "the database holds the common entries";
}

}  // namespace
}  // namespace quill
