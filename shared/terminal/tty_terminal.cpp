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
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ending_signal.h"
#include "fault.h"

namespace quill {

namespace {

// What terminfo says about a terminal type.
struct TermInfo {
  int colours = 8;
  bool bce = false;
  bool altScreen = true;
};
// Defined at the end of this file: terminfo's header defines macros with common names.
TermInfo queryTermInfo(const char* term, int fd);

constexpr int kWatchedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};

// Set by the resize handler, read by the waits (the ending signal's record is shared with the
// other waits of the program).
volatile std::sig_atomic_t gResized = 0;

// What the handlers replaced, put back when the terminal is left.
std::array<struct sigaction, std::size(kWatchedSignals)> gSavedActions{};
std::array<bool, std::size(kWatchedSignals)> gInstalled{};

extern "C" void recordResize(int) { gResized = 1; }

constexpr int kNeededCols = Screen::kCols;
constexpr int kNeededRows = Screen::kRows;

// Writes every byte, retrying interrupted and short writes. Returns 0, or the errno that
// stopped it.
int writeFully(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone left the tty non-blocking: wait until it takes output again.
      pollfd pfd{fd, POLLOUT, 0};
      if (::poll(&pfd, 1, -1) < 0 && errno != EINTR) return errno;
      continue;
    }
    return n < 0 ? errno : EIO;
  }
  return 0;
}

[[noreturn]] void terminalGone() { throw SessionEnded(1, "the terminal went away"); }

// Now, as the key decoder counts time.
KeyDecoder::Time now() { return std::chrono::steady_clock::now().time_since_epoch(); }

}  // namespace

bool localeIsUtf8() {
  const char* set = nl_langinfo(CODESET);
  return set != nullptr && (strcasecmp(set, "UTF-8") == 0 || strcasecmp(set, "UTF8") == 0);
}

std::unique_ptr<TtyTerminal> TtyTerminal::open(bool handedOver) {
  const std::string need = "Quillorant needs a terminal";
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw Fault(need + " (standard input and output must be a terminal)");
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') throw Fault(need + " (TERM is not set)");
  if (std::strcmp(term, "dumb") == 0) throw Fault(need + " (TERM is \"dumb\")");

  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    throw Fault(need + " (" + reasonOf(errno) + ")");
  }

  const TermInfo info = queryTermInfo(term, STDOUT_FILENO);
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
      new TtyTerminal(STDIN_FILENO, STDOUT_FILENO, saved, caps, info.altScreen, handedOver));
  terminal->installSignals();
  terminal->checkSize();
  return terminal;
}

TtyTerminal::TtyTerminal(int in, int out, const termios& saved, Capabilities caps, bool altScreen,
                         bool handedOver)
    : in_(in),
      out_(out),
      saved_(saved),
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
  for (std::size_t i = 0; i < std::size(kWatchedSignals); ++i) {
    const int sig = kWatchedSignals[i];
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    // An ending signal that the parent ignores (nohup) stays ignored.
    if (sig != SIGWINCH && old.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = sig == SIGWINCH ? recordResize : recordEndingSignal;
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
  int err = 0;
  if (!setUp_.empty()) {
    // The set-up and what follows it in one write.
    err = writeFully(out_, setUp_ + bytes);
    setUp_.clear();
  } else {
    err = writeFully(out_, bytes);
  }
  if (err == EIO) terminalGone();
  if (err != 0) throw SessionEnded(1, "cannot write to the terminal: " + reasonOf(err));
}

void TtyTerminal::checkSize() {
  if (state_ != State::Entered) return;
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
  if (tooSmall_ || state_ != State::Entered) return;
  send(painter_.paint(screen));
}

void TtyTerminal::checkSignals() {
  endOnRecordedSignal();
  if (gResized) {
    gResized = 0;
    checkSize();
  }
}

bool TtyTerminal::waitEvent(bool input, std::chrono::nanoseconds timeout) {
  sigset_t watched;
  sigemptyset(&watched);
  for (int sig : kWatchedSignals) sigaddset(&watched, sig);
  sigset_t old;
  sigprocmask(SIG_BLOCK, &watched, &old);
  // A signal that came before the block is already recorded; one that comes after it is
  // delivered inside ppoll, which then returns.
  if (recordedEndingSignal() != 0 || gResized != 0) {
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return false;
  }
  sigset_t during = old;
  for (int sig : kWatchedSignals) sigdelset(&during, sig);

  // With no events asked for, poll still reports a hang-up.
  pollfd pfd{in_, static_cast<short>(input ? POLLIN : 0), 0};
  timespec limit{};
  timespec* limitp = nullptr;
  if (timeout.count() >= 0) {
    limit.tv_sec = static_cast<time_t>(timeout.count() / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(timeout.count() % 1'000'000'000);
    limitp = &limit;
  }
  const int n = ppoll(&pfd, 1, limitp, &during);
  const int err = errno;
  sigprocmask(SIG_SETMASK, &old, nullptr);

  if (n < 0) {
    if (err == EINTR) return false;
    throw SessionEnded(1, "cannot wait for the terminal: " + reasonOf(err));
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
    if (!tooSmall_ && state_ == State::Entered) {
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
    // While the terminal is too small no key is taken: wait for a resize or a signal only.
    const bool input = !tooSmall_ && state_ == State::Entered;
    if (waitEvent(input, std::chrono::nanoseconds(-1)) && input) waiting_ = 1;
  }
}

Key TtyTerminal::waitKey() { return *takeKey(true); }

std::optional<Key> TtyTerminal::pollKey() { return takeKey(false); }

void TtyTerminal::bell() {
  if (state_ == State::Entered) send(Painter::bellSequence());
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
  // Nothing to undo on the screen when the set-up never went out and no picture was handed on.
  if (setUp_.empty() || handedOver_) {
    std::string bytes = Painter::leaveSequence(how == Leave::Restore);
    if (how == Leave::Restore && !altScreen_) bytes += Painter::clearSequence();
    writeFully(out_, bytes);  // a terminal that went away takes nothing; leaving goes on
  }
  if (state_ == State::Entered) {
    tcsetattr(in_, TCSANOW, &saved_);
    restoreSignals();
  }
  std::fflush(stdout);
  state_ = how == Leave::Restore ? State::Restored : State::KeptPicture;
}

}  // namespace quill

// terminfo, last: <term.h> defines macros such as `bell` and `lines`.
#include <term.h>

namespace quill {
namespace {

TermInfo queryTermInfo(const char* term, int fd) {
  TermInfo info;
  int err = 0;
  // setupterm returns 0 (OK) on success; an unknown type gives 8 colours, no bce.
  if (setupterm(term, fd, &err) != 0) return info;
  const int colours = tigetnum("colors");
  if (colours > 0) info.colours = colours;
  info.bce = tigetflag("bce") > 0;
  const char* enterAlt = tigetstr("smcup");
  info.altScreen = enterAlt != nullptr && enterAlt != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return info;
}

}  // namespace
}  // namespace quill
