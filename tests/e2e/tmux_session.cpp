// TmuxSession: runs tmux with argv vectors (posix_spawnp, never a shell) against a private server,
// parses capture-pane output into cells, and polls the pane for the waits.
#include "tmux_session.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quill::e2e {

namespace fs = std::filesystem;

using test::makeTempDir;

namespace {

// Runs a program inside a tmux server of its own and turns what the pane shows into text, coloured
// cells and status values. The constructor starts the server and the session; keys, captures and
// queries then go through tmux(), which runs one tmux client and collects its output and exit
// status. tmuxOut turns a failed command into an exception, and display reads a format value on
// top of it. The waits repeat such reads until a condition holds or time runs out. The destructor
// kills the server before it removes the socket and the folders.
constexpr std::chrono::milliseconds kPollInterval = 25ms;
constexpr const char* kTarget = "e2e";

// A newline ends a line rather than separating two: "a\nb\n" gives two lines, with no empty third.
// Empty lines in between are kept, so an index into the result still matches the pane's row.
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Length of the UTF-8 sequence that starts with `lead`.
std::size_t utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  // A byte that cannot start a sequence counts as a glyph of its own, so the parser still moves
  // forward.
  return 1;
}

// The colours and weight in force at a point of the capture. -1 stands for the terminal's default
// colour, other values for palette numbers.
struct SgrState {
  int fg = -1;
  int bg = -1;
  bool bold = false;
};

// Applies the parameters of one SGR sequence ("97;44", "38;5;12", "" for a reset).
void applySgr(std::string_view params, SgrState& state) {
  std::vector<int> codes;
  std::size_t start = 0;
  // The `<=` makes an empty parameter count as 0: "" gives the single code 0, a reset, and "1;"
  // gives 1 and then 0.
  while (start <= params.size()) {
    std::size_t end = params.find_first_of(";:", start);
    if (end == std::string_view::npos) end = params.size();
    std::string_view part = params.substr(start, end - start);
    codes.push_back(part.empty() ? 0 : std::atoi(std::string(part).c_str()));
    start = end + 1;
  }
  for (std::size_t i = 0; i < codes.size(); ++i) {
    int code = codes[i];
    if (code == 0) {
      state = SgrState{};
    } else if (code == 1) {
      state.bold = true;
    } else if (code == 22) {
      state.bold = false;
    } else if (code >= 30 && code <= 37) {
      state.fg = code - 30;
    } else if (code == 39) {
      state.fg = -1;
    } else if (code >= 40 && code <= 47) {
      state.bg = code - 40;
    } else if (code == 49) {
      state.bg = -1;
    } else if (code >= 90 && code <= 97) {
      // The bright codes land on palette entries 8 to 15, so 97 gives 15.
      state.fg = code - 90 + 8;
    } else if (code >= 100 && code <= 107) {
      state.bg = code - 100 + 8;
    } else if (code == 38 || code == 48) {
      // The parameters that belong to an extended colour are skipped with it. For "38;5;12" the
      // foreground becomes 12 and i moves past both; otherwise the 5 and the 12 would be read as
      // codes of their own. A direct colour has three components, hence the skip of 4.
      int* target = code == 38 ? &state.fg : &state.bg;
      if (i + 2 < codes.size() && codes[i + 1] == 5) {
        *target = codes[i + 2];
        i += 2;
      } else if (i + 4 < codes.size() && codes[i + 1] == 2) {
        *target = 1000;  // a direct colour: none of the palette
        i += 4;
      }
    }
  }
}

// One tmux argument list for several commands, separated by ";" arguments.
std::vector<std::string> commandList(const std::vector<std::vector<std::string>>& commands) {
  // tmux takes an argument that is just ";" as the end of a command, so one client call can run
  // the whole list in order.
  std::vector<std::string> args;
  for (const std::vector<std::string>& command : commands) {
    if (!args.empty()) args.push_back(";");
    args.insert(args.end(), command.begin(), command.end());
  }
  return args;
}

std::string trimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const PcPair& pair) {
  return out << "(" << pair.fg << ", " << pair.bg << ")";
}

// ANSI numbers have red in the lowest bit and PC attributes have blue there, so the table swaps
// the two: 1 becomes 4 and 3 becomes 6. Bright colours keep their 8, so 9 becomes 4 + 8 = 12.
// Anything outside 0 to 15, such as the default colour or a direct one, gives -1.
int pcColour(int ansi) {
  static constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (ansi < 0 || ansi > 15) return -1;
  return kAnsiToPc[ansi % 8] + (ansi >= 8 ? 8 : 0);
}

PcPair TermCell::pc() const {
  int foreground = fg;
  // Bold lifts the eight basic foregrounds to their bright forms, so bold 37 and plain 97 both
  // come out as PC colour 15. The default colour and those already bright stay as they are.
  if (bold && foreground >= 0 && foreground < 8) foreground += 8;
  return {pcColour(foreground), pcColour(bg)};
}

Cells::Cells(std::vector<std::vector<TermCell>> rows, int width)
    : rows_(std::move(rows)), width_(width) {}

// Rows and columns count from 1. A position outside the grid gives a shared blank cell that
// outlives the call; a reference to a real cell lasts as long as this object's rows do.
const TermCell& Cells::at(int row, int col) const {
  static const TermCell kBlank;
  if (row < 1 || row > rows() || col < 1 || col > width_) return kBlank;
  return rows_[row - 1][col - 1];
}

std::string Cells::text(int row, int col, int count) const {
  std::string out;
  for (int c = col; c < col + count; ++c) out += at(row, c).glyph;
  return out;
}

Cells parseCapture(std::string_view captured, int width) {
  std::vector<std::vector<TermCell>> rows;
  // Kept outside the row loop, so a colour set on one row holds on the next until a sequence
  // changes it.
  SgrState state;
  for (const std::string& line : splitLines(captured)) {
    std::vector<TermCell> row;
    std::size_t i = 0;
    while (i < line.size()) {
      unsigned char byte = static_cast<unsigned char>(line[i]);
      // A control sequence runs from ESC [ to the first byte in 0x40 to 0x7E. One that ends in "m"
      // changes the state; others are passed over and make no cell. If the end is missing, i moves
      // past the line and the row is finished.
      if (byte == 0x1B && i + 1 < line.size() && line[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < line.size() && (line[end] < 0x40 || line[end] > 0x7E)) ++end;
        if (end < line.size() && line[end] == 'm') {
          applySgr(std::string_view(line).substr(i + 2, end - i - 2), state);
        }
        i = end + 1;
        continue;
      }
      // The minimum keeps a sequence cut off at the line's end from running past it.
      std::size_t length = std::min(utf8Length(byte), line.size() - i);
      row.push_back({line.substr(i, length), state.fg, state.bg, state.bold});
      i += length;
    }
    // Short rows are filled up with default cells and longer ones are left alone. at() relies on
    // this: it checks the column against the width, not against the row's own length.
    row.resize(std::max<std::size_t>(row.size(), width));
    rows.push_back(std::move(row));
  }
  return Cells(std::move(rows), width);
}

TmuxSession::TmuxSession(const fs::path& program) : TmuxSession(program, Options{}) {}

TmuxSession::TmuxSession(const fs::path& program, Options options) : width_(options.width) {
  // Checked before the folders exist, so this throw leaves nothing behind.
  if (::access(program.c_str(), X_OK) != 0) {
    throw std::runtime_error("no program to run at " + program.string() +
                             " (the e2e_install test installs them: run ctest -L e2e)");
  }
  workDir_ = makeTempDir("quill-e2e-work");
  // Named after the work folder, which no other session has: a pid alone comes round again, and
  // a server left by a killed run would then answer for this one.
  socket_ = "quill-e2e-" + workDir_.filename().string();
  logDir_ = makeTempDir("quill-e2e-log");

  const char* path = std::getenv("PATH");
  const char* home = std::getenv("HOME");
  // This is the complete environment tmux gets, not an addition to the test's own. The fakes'
  // folder comes first in PATH, so a command found there wins over an installed one of the same
  // name.
  env_ = {"LANG=C.UTF-8",
          std::string("PATH=") + QUILL_E2E_FAKES + ":" + (path ? path : "/usr/bin:/bin"),
          "HOME=" + (home ? std::string(home) : workDir_.string()),
          "QUILL_FAKE_LOG=" + logDir_.string()};
  // tmux puts its socket under this folder. As env_ goes to each client call, they all look for
  // the server in the same place.
  if (const char* tmpdir = std::getenv("TMUX_TMPDIR")) {
    env_.push_back(std::string("TMUX_TMPDIR=") + tmpdir);
  }

  // The options come before the session so that they hold from the program's first byte; the
  // window size is fixed after it, since tmux 3.3 cannot set it on a server without a session.
  // The hook counts the pane's bells in the user option @bells.
  std::vector<std::string> newSession = {"new-session", "-d",
                                         "-s",          kTarget,
                                         "-x",          std::to_string(options.width),
                                         "-y",          std::to_string(options.height),
                                         "-c",          workDir_.string(),
                                         "env",         program.string()};
  // tmux hands a single command word to a shell but runs several words directly. With "env" in
  // front there are at least two even when `args` is empty, so the program's path and arguments
  // need no quoting.
  newSession.insert(newSession.end(), options.args.begin(), options.args.end());
  Result started = tmux(commandList({
      {"start-server"},
      {"set", "-g", "default-terminal", "tmux-256color"},
      {"set", "-g", "remain-on-exit", "on"},
      {"set", "-g", "status", "off"},
      {"set", "-g", "@bells", "0"},
      {"set-hook", "-g", "alert-bell", "set -gF @bells \"#{e|+|:#{@bells},1}\""},
      newSession,
      {"set", "-g", "window-size", "manual"},
  }));
  if (started.status != 0) {
    // No destructor runs for a constructor that throws, so the folders are removed by hand here.
    std::error_code ignored;
    fs::remove_all(workDir_, ignored);
    fs::remove_all(logDir_, ignored);
    throw std::runtime_error("cannot start tmux: " + started.err);
  }
  started_ = true;
  // Asked for while the server can still answer, because the destructor needs the path after the
  // server is gone.
  socketPath_ = display("#{socket_path}");
}

TmuxSession::~TmuxSession() {
  std::error_code ignored;
  if (started_) {
    // Sent through tmux() and not tmuxOut(), so a server that has already ended does not raise an
    // error here. It goes before the folders because the program was started in workDir_.
    tmux({"kill-server"});
    if (!socketPath_.empty()) fs::remove(socketPath_, ignored);  // tmux leaves it behind
  }
  fs::remove_all(workDir_, ignored);
  fs::remove_all(logDir_, ignored);
}

TmuxSession::Result TmuxSession::tmux(const std::vector<std::string>& args) const {
  // -L selects the private server by its socket name, and /dev/null as the configuration keeps the
  // user's own tmux settings out.
  std::vector<std::string> full = {"tmux", "-L", socket_, "-f", "/dev/null"};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv and envp hold pointers into `full` and `envCopy`, so neither vector may change until the
  // spawn is done.
  for (std::string& arg : full) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> envCopy = env_;
  std::vector<char*> envp;
  for (std::string& var : envCopy) envp.push_back(var.data());
  envp.push_back(nullptr);

  int out[2];
  int err[2];
  // Close-on-exec keeps the spare pipe ends out of tmux; the copies made as descriptors 1 and 2
  // stay open. A write end held by the server, which goes on running, would keep the reads below
  // from seeing the end of the output.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = -1;
  int spawned = ::posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), envp.data());
  // The parent's write ends are closed as well, whether or not the spawn worked. While one is
  // open, the pipe cannot reach its end and the loop below would not finish.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  Result result;
  // posix_spawnp returns the error number itself, which is why strerror gets `spawned` and not
  // errno.
  if (spawned != 0) {
    ::close(out[0]);
    ::close(err[0]);
    result.err = std::string("cannot run tmux: ") + std::strerror(spawned);
    return result;
  }

  // Both pipes are read together, so that a full one never stalls tmux.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, a hang-up included: what is left in the pipe comes first, and
      // then a read of 0 bytes marks the end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[8192];
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll skips a negative descriptor, so the other pipe can be read on alone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // Descriptors are still open here when poll failed and broke off the loop.
  for (pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A client ended by a signal gets 128 plus its number, as shells report it: signal 9 gives 137,
  // which callers see as a failure.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// The error message uses the first argument, so `args` must not be empty.
std::string TmuxSession::tmuxOut(const std::vector<std::string>& args) const {
  Result result = tmux(args);
  if (result.status != 0) {
    throw std::runtime_error("tmux " + args.front() + " failed: " + result.err);
  }
  return result.out;
}

std::string TmuxSession::display(std::string_view format) const {
  std::string out = tmuxOut({"display-message", "-p", "-t", kTarget, std::string(format)});
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// tmux looks the argument up as a key name, so "Enter" and "Space" press those keys.
void TmuxSession::sendKeys(std::string_view key) {
  tmuxOut({"send-keys", "-t", kTarget, std::string(key)});
}

void TmuxSession::sendText(std::string_view text) {
  if (text.empty()) return;
  // -l sends the text letter by letter, so "Enter" is typed as five letters. The "--" keeps a text
  // that starts with "-" from being read as an option.
  tmuxOut({"send-keys", "-t", kTarget, "-l", "--", std::string(text)});
}

void TmuxSession::typeLine(std::string_view text) {
  sendText(text);
  sendKeys("Enter");
}

std::vector<std::string> TmuxSession::capture() const {
  std::vector<std::string> rows;
  for (std::string& line : splitLines(tmuxOut({"capture-pane", "-p", "-t", kTarget}))) {
    // Trailing blanks are cut, so callers compare a row with its text and need not pad it to the
    // pane's width.
    rows.push_back(trimRight(std::move(line)));
  }
  return rows;
}

Cells TmuxSession::captureCells() const {
  // -e adds the colour sequences and -N keeps trailing spaces, which matter here because a blank
  // cell can have a background colour.
  return parseCapture(tmuxOut({"capture-pane", "-p", "-e", "-N", "-t", kTarget}), width_);
}

std::string TmuxSession::transcript() const {
  // The two "-" reach from the start of the history to the end of the visible pane, so lines that
  // have scrolled off are included.
  return tmuxOut({"capture-pane", "-p", "-S", "-", "-E", "-", "-t", kTarget});
}

std::string TmuxSession::dump() const {
  std::ostringstream out;
  int number = 1;
  for (const std::string& row : capture()) {
    out << (number < 10 ? " " : "") << number << "|" << row << "\n";
    ++number;
  }
  return out.str();
}

::testing::AssertionResult TmuxSession::waitFor(std::string_view text,
                                                std::chrono::milliseconds timeout) const {
  return waitUntil(
      [&] {
        for (const std::string& row : capture()) {
          // Rows are searched one at a time, so a text that wraps onto the next row is not found.
          if (row.find(text) != std::string::npos) return true;
        }
        return false;
      },
      "the text \"" + std::string(text) + "\"", timeout);
}

::testing::AssertionResult TmuxSession::waitForRow(int row, std::string_view text,
                                                   std::chrono::milliseconds timeout) const {
  return waitUntil(
      [&] {
        std::vector<std::string> rows = capture();
        // The whole row must match, apart from trailing blanks. The bounds are tested first
        // because a capture can have fewer rows than `row`.
        return row >= 1 && row <= static_cast<int>(rows.size()) && rows[row - 1] == text;
      },
      "row " + std::to_string(row) + " to read \"" + std::string(text) + "\"", timeout);
}

::testing::AssertionResult TmuxSession::waitUntil(const std::function<bool()>& ready,
                                                  std::string_view what,
                                                  std::chrono::milliseconds timeout) const {
  // A steady clock keeps the limit right when the system time is changed. The condition is tested
  // before the deadline, so it gets one try even with a timeout of 0 and another after the last
  // sleep. The pane in the failure message is captured afterwards and may be newer than what
  // `ready` saw.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return ::testing::AssertionFailure() << "timed out after " << timeout.count()
                                           << " ms waiting for " << what << "; the pane shows:\n"
                                           << dump();
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult TmuxSession::waitForExit(std::chrono::milliseconds timeout) const {
  // tmux marks the pane dead when its terminal closes, and learns the status when it reaps the
  // program. tmux 3.3 sometimes misses the SIGCHLD of a program that has just left the alternate
  // screen and leaves it a zombie; a job of its own that ends makes it reap every child.
  return waitUntil(
      [&] {
        // "1::" is a dead pane whose result is not known yet, so the wait goes on. "1:0:" is a
        // normal exit with status 0, and "1::9" an end by signal 9.
        std::string out = display("#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}");
        if (out == "1::") tmuxOut({"run-shell", "true"});
        return out.starts_with("1:") && out != "1::";
      },
      "the program to end", timeout);
}

bool TmuxSession::paneDead() const { return display("#{pane_dead}") == "1"; }

std::optional<int> TmuxSession::exitStatus() const {
  std::string out = display("#{pane_dead}:#{pane_dead_status}");
  // "1:3" gives 3, read from the third character on. A bare "1:" has no status, as after an end by
  // a signal, and gives nothing, just like a pane that is still alive.
  if (out.size() < 3 || !out.starts_with("1:")) return std::nullopt;
  return std::atoi(out.c_str() + 2);
}

std::optional<int> TmuxSession::exitSignal() const {
  std::string out = display("#{pane_dead}:#{pane_dead_signal}");
  // The counterpart of exitStatus: a program that exited normally leaves "1:" here and gives
  // nothing.
  if (out.size() < 3 || !out.starts_with("1:")) return std::nullopt;
  return std::atoi(out.c_str() + 2);
}

bool TmuxSession::alternateOn() const { return display("#{alternate_on}") == "1"; }

pid_t TmuxSession::panePid() const { return std::atoi(display("#{pane_pid}").c_str()); }

// The count is kept in the server by the alert-bell hook and starts at 0 with the session.
int TmuxSession::bellCount() const { return std::atoi(display("#{@bells}").c_str()); }

void TmuxSession::resize(int width, int height) {
  tmuxOut(
      {"resize-window", "-t", kTarget, "-x", std::to_string(width), "-y", std::to_string(height)});
  // captureCells parses with this width, so it must follow the pane. It changes after the command,
  // which throws on failure and then leaves the old width in place.
  width_ = width;
}

void TmuxSession::pasteFile(const fs::path& file, bool bracketed) {
  tmuxOut({"load-buffer", "-b", "quill-paste", file.string()});
  // -d deletes the buffer once it is pasted. With -p tmux adds the bracket codes if the program
  // has asked for bracketed paste.
  std::vector<std::string> args{"paste-buffer", "-d", "-b", "quill-paste", "-t", kTarget};
  if (bracketed) args.push_back("-p");
  tmuxOut(args);
}

std::string TmuxSession::fakeLog(std::string_view name) const { return slurp(logDir_ / name); }

fs::path installed(std::string_view name) { return fs::path(QUILL_E2E_BIN) / name; }

std::vector<std::string> extraDescriptors(std::string_view listing) {
  std::vector<std::string> extra;
  for (const std::string& line : splitLines(listing)) {
    std::size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    // Takes the word before the arrow as the descriptor: "... 5 -> /tmp/x" gives "5" and "/tmp/x".
    // If no space comes before it, rfind gives npos, and adding 1 wraps to 0, the start of the
    // line.
    std::size_t start = line.rfind(' ', arrow - 1);
    std::string fd = line.substr(start + 1, arrow - start - 1);
    std::string target = line.substr(arrow + 4);
    if (fd == "0" || fd == "1" || fd == "2") continue;
    // A link to a /proc fd folder is the descriptor opened to read the listing itself, so it does
    // not count as extra.
    bool ownListing = target.starts_with("/proc/") && target.ends_with("/fd");
    if (!ownListing) extra.push_back(fd + " -> " + target);
  }
  return extra;
}

long cpuTicks(pid_t pid) {
  std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  // The command name stands in parentheses and may itself hold spaces or ")", so the fields are
  // counted from the last ")". The result is user plus system time in clock ticks, or -1 when
  // there is no ")" to start from.
  std::size_t paren = stat.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream fields(stat.substr(paren + 1));
  std::string field;
  long utime = 0;
  long stime = 0;
  // After the command name come the state (field 3) and the rest; utime is field 14, stime 15.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) utime = std::atol(field.c_str());
    if (number == 15) stime = std::atol(field.c_str());
  }
  return utime + stime;
}

}  // namespace quill::e2e
