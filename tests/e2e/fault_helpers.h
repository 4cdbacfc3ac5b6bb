// What the fault-injection tests add to the e2e harness: an installed program started under a
// small /bin/sh wrapper (a file-size limit, or the tty's modes recorded around the run), the
// terminal's state after a program has ended, record keys typed ahead, and file polling.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "polling.h"
#include "steps.h"
#include "tmux_session.h"

namespace quill::e2e {

// A shell script that starts an installed program, in a scratch folder of its own; a pane runs
// the script. The script holds fixed paths only (the program's and its own folder's), quoted;
// nothing typed or read by a test ever goes into it.
class Wrapper {
 public:
  // The program under a file-size limit of `blocks` 512-byte blocks (ulimit -f). The shell
  // execs the program, so the pane's process is the program itself.
  static Wrapper withFileLimit(std::string_view program, int blocks);
  // The program under an address-space limit of `kilobytes` (ulimit -v). Without `errorOnPath`
  // the program finds no `error` to hand over to, and says why on standard error.
  static Wrapper withAddressSpaceLimit(std::string_view program, long kilobytes,
                                       bool errorOnPath = true);
  // The program as the shell's child, with `stty -a` of the pane's terminal written before and
  // after it runs. The shell catches SIGINT, SIGTERM and SIGHUP, so that Ctrl-C ends only the
  // program. After the program it waits for a line (the pane is still alive, so its terminal
  // state can be read: tmux hides the cursor of a dead pane), then exits with the program's
  // status.
  static Wrapper recordingModes(std::string_view program);
  // The program started by bash with SIGCHLD ignored (trap '' CHLD), which exec passes on.
  static Wrapper ignoringSigchld(std::string_view program);

  const std::filesystem::path& script() const { return script_; }
  // The terminal's modes before and after the program ran, as `stty -a` prints them;
  // "<missing>" until written.
  std::string modesBefore() const;
  std::string modesAfter() const;
  // Waits until the program under a recordingModes() wrapper has ended and the modes after it
  // are written; the shell then waits for Enter before it ends.
  ::testing::AssertionResult waitForProgramEnd(TmuxSession& session) const;

 private:
  explicit Wrapper(std::string_view body, std::string_view shell = "/bin/sh");
  std::shared_ptr<ScratchDir> dir_;
  std::filesystem::path script_;
};

// Single-quotes a fixed path for /bin/sh.
std::string shellQuoted(const std::filesystem::path& path);

// The process id of the one child of `parent`, waiting for it to start; -1 after the timeout.
pid_t childOf(pid_t parent, std::chrono::milliseconds timeout = kWaitTimeout);

// The program that process `pid` runs now (the last part of /proc/<pid>/exe), "" when gone.
std::string runningProgram(pid_t pid);

// Passes when the pane's terminal is as a shell wants it after the program ended: the
// alternate screen left, the cursor shown, the terminal's own line wrap on.
::testing::AssertionResult terminalRestored(const TmuxSession& session);

// Passes when the `stty -a` listing `after` equals `before` and shows echo, canonical input and
// signals on.
::testing::AssertionResult modesRestored(const std::string& before, const std::string& after);

// Waits for the hand-over to the fake `error`, which ends the pane.
void expectErrorStarted(TmuxSession& session);

// The keys of one record typed ahead: each answer then Enter, then `change` and Enter at the
// change question.
std::string recordKeys(const Ten& answers, std::string_view change = "N");
// The record line that the answer program writes for `answers` (plain ASCII).
std::string recordLine(const Ten& answers);

using test::pollUntil;

// The number of CR LF line ends in a file's content.
int lineCount(const std::string& bytes);

// Writes bytes to a file, replacing it.
void putFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quill::e2e
