// TmuxSession: one installed program running in a real terminal, a pane of a private tmux server,
// driven with send-keys and read back with capture-pane; and the picture as cells with colours.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "temp_dir.h"

namespace quill::e2e {

using namespace std::chrono_literals;

// How long a wait polls before it gives up.
inline constexpr std::chrono::milliseconds kWaitTimeout = 10s;

// A colour pair in the PC palette (0 black, 1 blue, 2 green, 4 red, 14 yellow, 15 bright white);
// -1 where the terminal shows its default colour or a colour outside the 16 of the palette.
struct PcPair {
  int fg = -1;
  int bg = -1;
  friend bool operator==(const PcPair&, const PcPair&) = default;
};
std::ostream& operator<<(std::ostream& out, const PcPair& pair);

// The PC palette number of an ANSI colour number 0 to 15 (ANSI 1 red is PC 4, ANSI 4 blue is
// PC 1, bright colours 8 to 15 likewise); -1 for anything else.
int pcColour(int ansi);

// One cell of the pane: its glyph as UTF-8 and its colours as the terminal holds them.
struct TermCell {
  std::string glyph = " ";
  int fg = -1;  // ANSI 0 to 255 (8 to 15 the bright colours of SGR 90-97), -1 the default
  int bg = -1;  // likewise
  bool bold = false;

  // The colours as a PC pair; a bold base foreground counts as its bright colour.
  PcPair pc() const;
};

// The pane's picture, rows and columns 1-based as on the programs' screens.
class Cells {
 public:
  Cells() = default;
  Cells(std::vector<std::vector<TermCell>> rows, int width);

  int rows() const { return static_cast<int>(rows_.size()); }
  int cols() const { return width_; }
  // The cell at (row, col); a default blank outside the picture.
  const TermCell& at(int row, int col) const;
  // The glyphs of `count` cells from (row, col) on, as UTF-8.
  std::string text(int row, int col, int count) const;

 private:
  std::vector<std::vector<TermCell>> rows_;
  int width_ = 0;
};

// Parses the output of `capture-pane -p -e -N` (lines of UTF-8 text with SGR sequences, the
// colour state running on from line to line) into `width` cells a row.
Cells parseCapture(std::string_view captured, int width);

// A private tmux server (its own socket, no configuration file) with one detached session whose
// only pane runs a program: 80 x 25 by default, no status line, TERM tmux-256color, the pane kept
// after the program ends so that its status can be read. The pane's environment is LANG=C.UTF-8,
// PATH with the fakes folder first, HOME, and QUILL_FAKE_LOG naming a fresh folder for the
// fakes' records; its working folder is a fresh temporary folder. Both folders and the server go
// when the session is destroyed.
class TmuxSession {
 public:
  struct Options {
    int width = 80;
    int height = 25;
    std::vector<std::string> args{};  // the program's arguments
  };

  // Starts `program` (an absolute path, executed directly, never through a shell). Throws
  // std::runtime_error when there is no such program or tmux cannot be run.
  explicit TmuxSession(const std::filesystem::path& program);
  TmuxSession(const std::filesystem::path& program, Options options);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // The program's working folder and the folder of the fakes' records.
  const std::filesystem::path& workDir() const { return workDir_; }
  const std::filesystem::path& logDir() const { return logDir_; }

  // Sends tmux key names ("Enter", "Escape", "Up", "C-c", "x"), one key each.
  void sendKeys(std::string_view key);
  // Sends the text as typed, character by character (send-keys -l).
  void sendText(std::string_view text);
  // sendText(text), then Enter.
  void typeLine(std::string_view text);

  // The pane's rows as UTF-8, trailing blanks removed.
  std::vector<std::string> capture() const;
  // The pane's cells with their colours.
  Cells captureCells() const;
  // Everything the pane has shown that is still there: the rows scrolled off its top, then its
  // rows, as UTF-8 lines. Read this after the program has ended: tmux then adds a line at the
  // bottom ("Pane is dead ..."), which scrolls the top row off.
  std::string transcript() const;
  // The pane's rows, numbered, for failure messages.
  std::string dump() const;

  // Polls the pane every 25 ms until a row holds `text`; fails with the picture after `timeout`.
  ::testing::AssertionResult waitFor(std::string_view text,
                                     std::chrono::milliseconds timeout = kWaitTimeout) const;
  // Polls until row `row` (1-based, trailing blanks removed) is exactly `text`.
  ::testing::AssertionResult waitForRow(int row, std::string_view text,
                                        std::chrono::milliseconds timeout = kWaitTimeout) const;
  // Polls until `ready()` holds; fails naming `what`, with the picture, after `timeout`.
  ::testing::AssertionResult waitUntil(const std::function<bool()>& ready, std::string_view what,
                                       std::chrono::milliseconds timeout = kWaitTimeout) const;
  // Polls until the program has ended and tmux knows how: then exitStatus() or exitSignal() holds
  // the answer.
  ::testing::AssertionResult waitForExit(std::chrono::milliseconds timeout = kWaitTimeout) const;

  // True once the program in the pane has ended.
  bool paneDead() const;
  // The exit status of the ended program; nothing while it runs or when a signal ended it.
  std::optional<int> exitStatus() const;
  // The signal that ended the program; nothing while it runs or when it exited.
  std::optional<int> exitSignal() const;
  // True while the pane shows its alternate screen.
  bool alternateOn() const;
  // The process id of the program in the pane.
  pid_t panePid() const;
  // How many bells the pane has rung (bells close together may count once).
  int bellCount() const;
  // Resizes the window, and with it the pane, to width x height.
  void resize(int width, int height);
  // The pane's value of a tmux format ("#{cursor_flag}", "#{pane_title}", "#{pane_tty}").
  std::string format(std::string_view format) const { return display(format); }
  // Pastes the bytes of `file` into the pane as one burst (load-buffer, paste-buffer); with
  // `bracketed`, marked as a paste where the program asked for bracketed paste (paste-buffer -p).
  void pasteFile(const std::filesystem::path& file, bool bracketed = false);

  // The content of a file in the fakes' folder, or "<missing>".
  std::string fakeLog(std::string_view name) const;

 private:
  struct Result {
    int status = -1;
    std::string out;
    std::string err;
  };
  Result tmux(const std::vector<std::string>& args) const;
  std::string tmuxOut(const std::vector<std::string>& args) const;
  std::string display(std::string_view format) const;

  std::string socket_;
  std::string socketPath_;
  std::filesystem::path workDir_;
  std::filesystem::path logDir_;
  std::vector<std::string> env_;
  int width_;
  bool started_ = false;
};

// The installed program `name` ("QX2") in the e2e install folder.
std::filesystem::path installed(std::string_view name);

// A fresh temporary folder, removed with the object; the tests' own, shared with the unit tests.
struct ScratchDir : test::ScratchDir {
  ScratchDir() : test::ScratchDir("quill-e2e-scratch") {}
};

// The whole content of a file, or "<missing>" when it cannot be read.
inline std::string slurp(const std::filesystem::path& path) { return test::readFile(path); }

// The descriptors above 2 in a listing of `ls -l /proc/self/fd/` other than the listing's own
// (the folder /proc/<pid>/fd), as "N -> target" lines.
std::vector<std::string> extraDescriptors(std::string_view listing);

// CPU time (user + system) of a process in clock ticks, from /proc/<pid>/stat; -1 when gone.
long cpuTicks(pid_t pid);

}  // namespace quill::e2e
