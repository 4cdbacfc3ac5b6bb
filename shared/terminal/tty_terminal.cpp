// TtyTerminal: raw mode on the controlling tty, presents through the Painter, key reading with
// ppoll, signal and resize handling, and putting the terminal back on every way out.
#include "tty_terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "ending_signal.h"
#include "fault.h"
#include "terminfo.h"

namespace quill {

namespace {

constexpr int kWatchedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};

// Set by the handlers of resize and job control, read by the waits (the ending signal's record
// is shared with the other waits of the program).
volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gStopAsked = 0;
volatile std::sig_atomic_t gContinued = 0;

// What the handlers replaced, put back when the terminal is left.
std::array<struct sigaction, std::size(kWatchedSignals)> gSavedActions{};
std::array<bool, std::size(kWatchedSignals)> gInstalled{};

extern "C" void recordResize(int) { gResized = 1; }
extern "C" void recordStop(int) { gStopAsked = 1; }
extern "C" void recordContinue(int) { gContinued = 1; }

bool anySignalRecorded() {
  return recordedEndingSignal() != 0 || gResized != 0 || gStopAsked != 0 || gContinued != 0;
}

sigset_t watchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kWatchedSignals) sigaddset(&set, sig);
  return set;
}

constexpr int kNeededCols = Screen::kCols;
constexpr int kNeededRows = Screen::kRows;

[[noreturn]] void terminalGone() { throw SessionEnded(1, "the terminal went away"); }

// Now, as the key decoder counts time.
KeyDecoder::Time now() { return std::chrono::steady_clock::now().time_since_epoch(); }

}  // namespace

bool localeIsUtf8() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  if (name == nullptr) return false;
  const std::string_view locale(name);
  if (locale == "C" || locale == "POSIX") return false;
  if (const auto dot = locale.find('.'); dot != std::string_view::npos) {
    // The codeset as written, compared as the C library compares it: letters and digits only,
    // without regard to case ("UTF-8", "utf8").
    std::string_view codeset = locale.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    std::string normal;
    for (const char c : codeset) {
      if (c >= 'A' && c <= 'Z') {
        normal += static_cast<char>(c - 'A' + 'a');
      } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        normal += c;
      }
    }
    return normal == "utf8";
  }
  // A name without a codeset ("en_US") has the default codeset of that locale, which only the
  // C library knows.
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  const char* set = nl_langinfo(CODESET);
  return set != nullptr && (strcasecmp(set, "UTF-8") == 0 || strcasecmp(set, "UTF8") == 0);
}

std::unique_ptr<TtyTerminal> TtyTerminal::open(bool handedOver) {
  const std::string need = "Quillorant needs a terminal";
  // tcgetattr below tells whether standard input is a terminal; isatty asks of the output.
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0 || !isatty(STDOUT_FILENO)) {
    throw Fault(need + " (standard input and output must be a terminal)");
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') throw Fault(need + " (TERM is not set)");
  if (std::strcmp(term, "dumb") == 0) throw Fault(need + " (TERM is \"dumb\")");

  // A type that terminfo does not know: 8 colours, no bce, an alternate screen assumed.
  const TermInfo info = readTermInfo(term, terminfoFolders()).value_or(TermInfo{8, false, true});
  Capabilities caps;
  caps.colours = info.colours;
  caps.bce = info.bce;
  caps.utf8 = localeIsUtf8();

  // Raw input, but signals stay: Ctrl-C is SIGINT. Enter arrives as CR, flow control and the
  // extended keys (Ctrl-V, Ctrl-O) come as bytes; Ctrl-Z and Ctrl-\ are plain keys too, so the
  // program is never stopped or dumped with the terminal raw. Output processing stays; the
  // painter never sends a line end.
  termios raw = saved;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  // TCSANOW, never TCSAFLUSH: keys typed ahead stay for this program.
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    throw Fault(need + " (cannot set its modes: " + reasonOf(errno) + ")");
  }

  std::unique_ptr<TtyTerminal> terminal(
      new TtyTerminal(STDIN_FILENO, STDOUT_FILENO, saved, raw, caps, info.altScreen, handedOver));
  terminal->installSignals();
  terminal->checkSize();
  return terminal;
}

TtyTerminal::TtyTerminal(int in, int out, const termios& saved, const termios& raw,
                         Capabilities caps, bool altScreen, bool handedOver)
    : in_(in),
      out_(out),
      output_(out),
      saved_(saved),
      raw_(raw),
      caps_(caps),
      altScreen_(altScreen),
      painter_(caps),
      // The set-up goes out with the first paint, in one write. After a hand-over the alternate
      // screen already shows the picture the program before left: switching to it again would
      // clear it.
      setUp_(Painter::enterSequence(!handedOver)),
      handedOver_(handedOver) {}

TtyTerminal::~TtyTerminal() {
  if (state_ == State::Entered) leave(Leave::Restore);
}

void TtyTerminal::installSignals() {
  clearEndingSignal();
  gResized = 0;
  gStopAsked = 0;
  gContinued = 0;
  for (std::size_t i = 0; i < std::size(kWatchedSignals); ++i) {
    const int sig = kWatchedSignals[i];
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    // An ending signal or a stop that the parent ignores (nohup, a shell without job control)
    // stays ignored.
    if (sig != SIGWINCH && sig != SIGCONT && old.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = sig == SIGWINCH  ? recordResize
                     : sig == SIGTSTP ? recordStop
                     : sig == SIGCONT ? recordContinue
                                      : recordEndingSignal;
    sigemptyset(&act.sa_mask);
    // Restarting keeps file reads and writes elsewhere whole; ppoll is never restarted, so the
    // waits still wake.
    act.sa_flags = SA_RESTART;
    if (sigaction(sig, &act, &gSavedActions[i]) == 0) gInstalled[i] = true;
  }
}

void TtyTerminal::restoreSignals() noexcept {
  for (std::size_t i = 0; i < std::size(kWatchedSignals); ++i) {
    if (gInstalled[i]) sigaction(kWatchedSignals[i], &gSavedActions[i], nullptr);
    gInstalled[i] = false;
  }
}

void TtyTerminal::send(const std::string& bytes) {
  if (bytes.empty()) return;
  TtyOutput::Result result;
  if (!setUp_.empty()) {
    // The set-up and what follows it in one write.
    result = output_.write(setUp_ + bytes, kOutputStall, true);
    setUp_.clear();
  } else {
    result = output_.write(bytes, kOutputStall, true);
  }
  switch (result) {
    case TtyOutput::Result::Written:
      return;
    case TtyOutput::Result::Signalled:
      endOnRecordedSignal();
      return;
    case TtyOutput::Result::Stalled:
      stuck_ = true;
      throw SessionEnded(1, "the terminal took no output for " +
                                std::to_string(kOutputStall.count()) + " seconds");
    case TtyOutput::Result::Failed:
      break;
  }
  if (output_.error() == EIO) terminalGone();
  throw SessionEnded(1, "cannot write to the terminal: " + reasonOf(output_.error()));
}

void TtyTerminal::checkSize() {
  if (state_ != State::Entered || away_) return;
  winsize size{};
  const bool known = ioctl(out_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
  if (known && (size.ws_col < kNeededCols || size.ws_row < kNeededRows)) {
    tooSmall_ = true;
    send(Painter::noticeSequence("Quillorant needs a terminal of " + std::to_string(kNeededCols) +
                                 " x " + std::to_string(kNeededRows) + "; this one is " +
                                 std::to_string(size.ws_col) + " x " + std::to_string(size.ws_row) +
                                 "."));
    return;
  }
  windowExact_ = known && size.ws_col == kNeededCols && size.ws_row == kNeededRows;
  painter_.setWindowExact(windowExact_);
  // Back from too small, or resized while showing: paint it all again. At the start there is
  // nothing to paint yet, and the picture a hand-over left stays until the first present.
  const bool wasSmall = tooSmall_;
  tooSmall_ = false;
  if (wasSmall || presented_) repaint();
}

void TtyTerminal::repaint() {
  painter_ = Painter(caps_);
  painter_.setWindowExact(windowExact_);
  std::string bytes = Painter::enterSequence(false) + Painter::clearSequence();
  if (presented_) bytes += painter_.paint(last_);
  send(bytes);
}

void TtyTerminal::present(const Screen& screen) {
  last_ = screen;
  presented_ = true;
  if (tooSmall_ || state_ != State::Entered || away_) return;
  send(painter_.paint(screen));
}

void TtyTerminal::checkSignals() {
  endOnRecordedSignal();
  if (gStopAsked) {
    gStopAsked = 0;
    stopForJobControl();
  }
  if (gContinued) {
    gContinued = 0;
    comeBack();
  } else if (away_ && state_ == State::Entered && inForeground()) {
    comeBack();  // brought to the foreground without a SIGCONT
  }
  if (gResized) {
    gResized = 0;
    checkSize();
  }
}

bool TtyTerminal::inForeground() const {
  const pid_t front = tcgetpgrp(in_);
  return front < 0 || front == getpgrp();
}

void TtyTerminal::handBack(bool leaveAltScreen) noexcept {
  // The modes first and at once: a terminal that takes no output still gets them.
  if (state_ == State::Entered) tcsetattr(in_, TCSANOW, &saved_);
  // Nothing to undo on the screen when the set-up never went out and no picture was handed on.
  if (setUp_.empty() || handedOver_) {
    std::string bytes = Painter::leaveSequence(leaveAltScreen);
    if (leaveAltScreen && !altScreen_) bytes += Painter::clearSequence();
    // A terminal that went away or takes nothing gets what it takes; leaving goes on.
    if (output_.write(bytes, kLeaveStall, false) == TtyOutput::Result::Stalled) stuck_ = true;
  }
}

void TtyTerminal::stopForJobControl() {
  if (state_ != State::Entered) return;
  if (!away_ && inForeground()) handBack(true);
  away_ = true;
  // Stop as the default action does; SIGCONT goes on from here.
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigset_t old;
  pthread_sigmask(SIG_UNBLOCK, &tstp, &old);
  raise(SIGTSTP);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  // Continued, or never stopped (an orphaned process group ignores the stop): take it back.
  gContinued = 0;
  comeBack();
}

void TtyTerminal::comeBack() {
  if (state_ != State::Entered) return;
  if (!inForeground()) {
    // Continued in the background: the terminal is the foreground job's until a SIGCONT finds
    // this program in front again.
    away_ = true;
    return;
  }
  away_ = false;
  stuck_ = false;
  // Whatever ran meanwhile had the terminal: its modes, the set-up and every cell again.
  tcsetattr(in_, TCSANOW, &raw_);
  setUp_ = Painter::enterSequence(true);
  handedOver_ = false;
  waiting_ = 0;
  tooSmall_ = false;
  checkSize();  // the notice, or every cell painted again
}

bool TtyTerminal::waitEvent(bool input, std::chrono::nanoseconds timeout) {
  static const sigset_t watched = watchedSignals();
  // With no events asked for, poll still reports a hang-up.
  pollfd pfd{in_, static_cast<short>(input ? POLLIN : 0), 0};
  // A signal that came before the wait is already recorded; one that comes during it ends it.
  const int n = pollWakingOn(&pfd, 1, timeout, watched, anySignalRecorded);
  if (n < 0) {
    if (errno == EINTR) return false;
    throw SessionEnded(1, "cannot wait for the terminal: " + reasonOf(errno));
  }
  if (n == 0) return false;
  if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) terminalGone();
  return (pfd.revents & POLLIN) != 0;
}

int TtyTerminal::bytesWaiting() {
  int n = 0;
  if (ioctl(in_, FIONREAD, &n) != 0) return 0;
  return n;
}

std::optional<Key> TtyTerminal::takeKey(bool block) {
  for (;;) {
    checkSignals();
    if (!tooSmall_ && state_ == State::Entered && !away_) {
      // A key the decoder has settled, or held bytes whose wait has run out, come first.
      if (decoder_.pending()) {
        if (auto key = decoder_.noByteBy(now())) return key;
      }
      if (waiting_ <= 0) waiting_ = bytesWaiting();
      if (waiting_ > 0) {
        // One byte at a time: a byte the key at hand does not need stays in the tty for the
        // next program.
        unsigned char byte = 0;
        const ssize_t n = ::read(in_, &byte, 1);
        if (n == 1) {
          --waiting_;
          if (auto key = decoder_.feed(byte, now())) return key;
          continue;
        }
        waiting_ = 0;
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        terminalGone();  // end of file or EIO: the terminal hung up
      }
      if (decoder_.pending()) {
        if (!block) return std::nullopt;
        const auto left = std::max(decoder_.deadline() - now(), KeyDecoder::Time::zero());
        if (waitEvent(true, left)) waiting_ = 1;
        continue;
      }
    }
    if (!block) return std::nullopt;
    // While the terminal is too small or not ours no key is taken: wait for a resize or a
    // signal only. A shell's fg gives a job that runs in the background the terminal without a
    // signal, so that one looks again now and then.
    const bool input = !tooSmall_ && state_ == State::Entered && !away_;
    const auto limit = away_ ? kBackgroundLook : std::chrono::nanoseconds(-1);
    if (waitEvent(input, limit) && input) waiting_ = 1;
  }
}

Key TtyTerminal::waitKey() { return *takeKey(true); }

std::optional<Key> TtyTerminal::pollKey() { return takeKey(false); }

void TtyTerminal::bell() {
  if (state_ == State::Entered && !away_) send(Painter::bellSequence());
}

void TtyTerminal::sleepFor(std::chrono::milliseconds time) {
  const auto deadline = std::chrono::steady_clock::now() + time;
  for (;;) {
    checkSignals();
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::nanoseconds::zero()) return;
    waitEvent(false, left);
  }
}

void TtyTerminal::leave(Leave how) {
  if (state_ == State::Restored) return;
  if (state_ == State::KeptPicture && how == Leave::KeepPicture) return;
  // Stopped or in the background, the terminal is as it was found or another job's: untouched.
  if (!away_) handBack(how == Leave::Restore);
  if (state_ == State::Entered) restoreSignals();
  std::fflush(stdout);
  state_ = how == Leave::Restore ? State::Restored : State::KeptPicture;
}

}  // namespace quill
