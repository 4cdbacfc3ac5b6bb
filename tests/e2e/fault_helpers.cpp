// The fault tests' helpers: wrapper scripts, process look-ups in /proc, terminal-state checks and
// record keys.
#include "fault_helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quill::e2e {

namespace fs = std::filesystem;

namespace {

// The words of an `stty -a` listing.
std::set<std::string> words(const std::string& listing) {
  // Splitting into whole words matters because stty prints a mode that is off with a leading dash:
  // "-echo" is a different word from "echo", where a substring search would take one for the
  // other.
  std::set<std::string> out;
  std::istringstream in(listing);
  std::string word;
  while (in >> word) out.insert(word);
  return out;
}

}  // namespace

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuoted(const fs::path& path) {
  std::string out = "'";
  for (char c : path.string()) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The folder is held by a shared pointer, so copies of a Wrapper refer to the same script and
// listings.
Wrapper::Wrapper(std::string_view body, std::string_view shell)
    : dir_(std::make_shared<ScratchDir>()) {
  script_ = dir_->path() / "run.sh";
  {
    // The inner scope closes the stream, so the whole script is on disk before it can be run.
    std::ofstream out(script_);
    out << "#!" << shell << "\n" << body;
  }
  if (::chmod(script_.c_str(), 0700) != 0) throw std::runtime_error("chmod failed");
}

Wrapper Wrapper::withFileLimit(std::string_view program, int blocks) {
  // The limit is set before exec because resource limits carry over to the program that replaces
  // the shell.
  return Wrapper("ulimit -f " + std::to_string(blocks) + "\nexec " +
                 shellQuoted(installed(program)) + "\n");
}

Wrapper Wrapper::withAddressSpaceLimit(std::string_view program, long kilobytes, bool errorOnPath) {
  // Narrowing PATH affects what the program can look up later; the program itself is still started
  // by its quoted path.
  return Wrapper("ulimit -v " + std::to_string(kilobytes) + "\n" +
                 (errorOnPath ? "" : "PATH=/usr/bin:/bin\n") + "exec " +
                 shellQuoted(installed(program)) + "\n");
}

Wrapper Wrapper::recordingModes(std::string_view program) {
  // An empty wrapper is made first because the script has to name files in its own folder, which
  // does not exist until then.
  Wrapper wrapper("");
  const fs::path dir = wrapper.dir_->path();
  // Append mode keeps the "#!" line that the constructor wrote; a plain open would truncate it.
  std::ofstream out(wrapper.script_, std::ios::app);
  // A signal caught with "trap :" returns to its default in the child, so Ctrl-C can end the
  // program while the shell goes on; "trap ''" would be inherited as ignored. The status is saved
  // at once because the next command overwrites $?. The second listing is written under a
  // temporary name and then renamed, so "after" appears only when complete.
  out << "trap : INT TERM HUP\n"
      << "stty -a > " << shellQuoted(dir / "before") << "\n"
      << shellQuoted(installed(program)) << "\n"
      << "status=$?\n"
      << "stty -a > " << shellQuoted(dir / "after.tmp") << "\n"
      << "mv " << shellQuoted(dir / "after.tmp") << " " << shellQuoted(dir / "after") << "\n"
      << "read reply\n"
      << "exit $status\n";
  return wrapper;
}

Wrapper Wrapper::ignoringSigchld(std::string_view program) {
  // Here the empty trap is wanted: an ignored signal stays ignored across exec, whereas a caught
  // one would be reset.
  return Wrapper("trap '' CHLD\nexec " + shellQuoted(installed(program)) + "\n", "/bin/bash");
}

std::string Wrapper::modesBefore() const { return slurp(dir_->path() / "before"); }
std::string Wrapper::modesAfter() const { return slurp(dir_->path() / "after"); }

::testing::AssertionResult Wrapper::waitForProgramEnd(TmuxSession& session) const {
  // Only recordingModes() scripts create this file; with another wrapper the wait can only fail.
  if (!pollUntil([&] { return fs::exists(dir_->path() / "after"); })) {
    return ::testing::AssertionFailure() << "the program under the wrapper did not end; the pane "
                                            "shows:\n"
                                         << session.dump();
  }
  return ::testing::AssertionSuccess();
}

pid_t childOf(pid_t parent, std::chrono::milliseconds timeout) {
  const std::string path =
      "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
  pid_t child = -1;
  // The kernel's list is blank until a child exists, so the extraction fails and polling goes on.
  // Only the first id listed is taken.
  pollUntil(
      [&] {
        std::istringstream in(slurp(path));
        return static_cast<bool>(in >> child);
      },
      timeout);
  return child;
}

std::string runningProgram(pid_t pid) {
  std::error_code ec;
  // The error_code overload turns a vanished process into "" instead of an exception. Between fork
  // and exec a child still shows its parent's program.
  fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  return ec ? "" : exe.filename().string();
}

::testing::AssertionResult terminalRestored(const TmuxSession& session) {
  const std::string state = session.format("#{alternate_on}:#{cursor_flag}:#{wrap_flag}");
  if (state == "0:1:1") return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "alternate screen:cursor shown:line wrap is " << state << ", not 0:1:1";
}

::testing::AssertionResult modesRestored(const std::string& before, const std::string& after) {
  // Reports a missing listing as such, rather than as a mode that is off.
  if (before == "<missing>" || after == "<missing>") {
    return ::testing::AssertionFailure()
           << "no listing of the modes (before: " << before << ", after: " << after << ")";
  }
  const std::set<std::string> modes = words(after);
  // These are checked apart from the comparison below, since two equal listings could both have
  // echo off.
  for (const char* mode : {"echo", "icanon", "isig", "icrnl", "opost"}) {
    if (!modes.contains(mode)) {
      return ::testing::AssertionFailure() << mode << " is off after the program:\n" << after;
    }
  }
  // The listing also includes the terminal's rows and columns, so resizing the pane during the run
  // fails this too.
  if (before != after) {
    return ::testing::AssertionFailure() << "the modes changed.\nbefore:\n"
                                         << before << "after:\n"
                                         << after;
  }
  return ::testing::AssertionSuccess();
}

void expectErrorStarted(TmuxSession& session) {
  ASSERT_TRUE(session.waitForExit());
  EXPECT_EQ(session.exitStatus(), 0) << "the fake error ends with 0";
  EXPECT_NE(session.transcript().find("FAKE ERROR RAN"), std::string::npos) << session.transcript();
  EXPECT_NE(session.fakeLog("error.log").find("args: 0\n"), std::string::npos);
}

std::string recordKeys(const Ten& answers, std::string_view change) {
  std::string keys;
  // An empty answer adds just the Enter, so ten answers always give ten carriage returns before
  // the change reply.
  for (const std::string& answer : answers) keys += answer + "\r";
  keys += change;
  keys += "\r";
  return keys;
}

std::string recordLine(const Ten& answers) {
  std::string line;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // The comma goes before every answer but the first, so empty answers leave adjacent commas and
    // none trails. Nothing is quoted or escaped.
    if (i > 0) line += ",";
    line += answers[i];
  }
  return line + "\r\n";
}

int lineCount(const std::string& bytes) {
  int count = 0;
  // The search resumes past both bytes of each match. "A\r\nB" counts 1: an unfinished last line
  // is not counted, nor is a lone LF.
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
       at = bytes.find("\r\n", at + 2)) {
    ++count;
  }
  return count;
}

void putFile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace quill::e2e
