// TtyTerminal: raw mode on the controlling tty, presents through the Painter, key reading with
// ppoll, signal and resize handling, and putting the terminal back on every way out.
#include "terminal/tty_terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/ending_signal.h"
#include "base/fault.h"
#include "terminal/locale_charset.h"
#include "terminal/terminfo.h"
#include "terminal/tty_signals.h"

namespace quill {

namespace {

constexpr int kNeededCols = Screen::kCols;
constexpr int kNeededRows = Screen::kRows;

[[noreturn]] void terminalGone() { throw SessionEnded(1, "the terminal went away"); }

// Now, as the key decoder counts time.
KeyDecoder::Time now() { return std::chrono::steady_clock::now().time_since_epoch(); }

}  // namespace

std::unique_ptr<TtyTerminal> TtyTerminal::open(bool handedOver) {
  return open(handedOver, localeCharset());
}

std::unique_ptr<TtyTerminal> TtyTerminal::open(bool handedOver, LocaleCharset charset) {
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
  caps.utf8 = charset.utf8;
  caps.eightBit = std::move(charset.eightBit);
  const auto escDelay = escDelayFrom(std::getenv("ESCDELAY"), KeyDecoder::kEscDelay);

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

  std::unique_ptr<TtyTerminal> terminal(new TtyTerminal(STDIN_FILENO, STDOUT_FILENO, saved, raw,
                                                        std::move(caps), info.altScreen, handedOver,
                                                        escDelay));
  catchTerminalSignals();
  terminal->checkSize();
  return terminal;
}

TtyTerminal::TtyTerminal(int in, int out, const termios& saved, const termios& raw,
                         Capabilities caps, bool altScreen, bool handedOver,
                         std::chrono::milliseconds escDelay)
    : in_(in),
      out_(out),
      output_(out),
      saved_(saved),
      raw_(raw),
      caps_(std::move(caps)),
      altScreen_(altScreen),
      painter_(caps_),
      shows_(handedOver ? Shows::HandedPicture : Shows::ShellScreen),
      decoder_(escDelay, caps_.eightBit ? &caps_.eightBit->typed : nullptr) {
  // The picture a hand-over left stays until each of its cells is painted over: an erase of the
  // window first would show as a frame of its own in some terminals.
  if (handedOver) painter_.paintOverPicture();
}

TtyTerminal::~TtyTerminal() {
  if (hold_ == Hold::Active || hold_ == Hold::Away) leave(Leave::Restore);
}

void TtyTerminal::send(const std::string& bytes) {
  if (bytes.empty()) return;
  TtyOutput::Result result;
  if (shows_ == Shows::ShellScreen || shows_ == Shows::HandedPicture) {
    // The set-up and what follows it in one write. After a hand-over the alternate screen
    // already shows the picture the program before left: switching to it again would clear it.
    const bool switchScreen = shows_ == Shows::ShellScreen && altScreen_;
    result = output_.write(Painter::enterSequence(switchScreen) + pasteSequence() + bytes,
                           kOutputStall, true);
    shows_ = Shows::OurScreen;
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

WindowSize TtyTerminal::windowSize() {
  winsize size{};
  if (ioctl(out_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    window_ = WindowSize{size.ws_row, size.ws_col};
    windowKnown_ = true;
  }
  return window_;
}

void TtyTerminal::followWindow(WindowSize least, const std::string& need) {
  follows_ = true;
  least_ = least;
  need_ = need;
  checkSize();
}

void TtyTerminal::matchWindow(const Screen& screen) {
  painter_.setWindowExact(windowKnown_ && window_.cols == screen.cols() &&
                          window_.rows == screen.rows());
}

void TtyTerminal::checkSize() {
  if (hold_ != Hold::Active) return;
  windowKnown_ = false;
  windowSize();
  const bool known = windowKnown_;
  const int cols = window_.cols;
  const int rows = window_.rows;
  if (known && (cols < least_.cols || rows < least_.rows)) {
    send(Painter::noticeSequence(need_ + "; this one is " + std::to_string(cols) + " x " +
                                 std::to_string(rows) + "."));
    shows_ = Shows::SizeNotice;
    resized_ = follows_;
    return;
  }
  if (follows_) {
    // The program presents a screen of the new size: painted whole, the set-up first where the
    // notice undid it.
    painter_.invalidate();
    if (shows_ == Shows::SizeNotice) {
      send(Painter::enterSequence(false) + Painter::clearSequence());
      shows_ = Shows::OurScreen;
    }
    resized_ = true;
    return;
  }
  painter_.setWindowExact(known && cols == kNeededCols && rows == kNeededRows);
  // Back from too small, or resized while showing: paint it all again. At the start there is
  // nothing to paint yet, and the picture a hand-over left stays until the first present.
  if (shows_ == Shows::SizeNotice || presented_) repaint();
}

void TtyTerminal::repaint() {
  painter_.invalidate();
  std::string bytes = Painter::enterSequence(false) + Painter::clearSequence();
  if (presented_) bytes += painter_.paint(last_);
  send(bytes);
  shows_ = Shows::OurScreen;
}

void TtyTerminal::interruptAsKey(bool on) {
  raw_.c_cc[VINTR] = on ? _POSIX_VDISABLE : saved_.c_cc[VINTR];
  if (hold_ == Hold::Active) tcsetattr(in_, TCSANOW, &raw_);
}

std::string TtyTerminal::pasteSequence() const { return pasteMarks_ ? "\x1b[?2004h" : ""; }

void TtyTerminal::markPastes(bool on) {
  if (on == pasteMarks_) return;
  pasteMarks_ = on;
  // Before the set-up has gone out it goes with it; afterwards at once.
  if (shows_ == Shows::OurScreen && hold_ == Hold::Active) send(on ? "\x1b[?2004h" : "\x1b[?2004l");
}

void TtyTerminal::present(const Screen& screen) {
  last_ = screen;
  presented_ = true;
  if (shows_ == Shows::SizeNotice || hold_ != Hold::Active) return;
  if (follows_) matchWindow(screen);
  send(painter_.paint(screen));
}

void TtyTerminal::checkSignals() {
  endOnRecordedSignal();
  if (takeStopRequest()) stopForJobControl();
  if (takeContinued()) {
    comeBack();
  } else if (hold_ == Hold::Away && inForeground()) {
    comeBack();  // brought to the foreground without a SIGCONT
  }
  if (takeResize()) checkSize();
}

int TtyTerminal::takeHeldSignals() {
  const sigset_t held = handOverSignalSet();
  for (;;) {
    // What came since the block waits in the pending set: taken out without waiting.
    const timespec none{};
    for (int sig; (sig = sigtimedwait(&held, nullptr, &none)) > 0;) {
      if (sig == SIGTSTP) {
        recordStopRequest();
      } else {
        recordEndingSignal(sig);
      }
    }
    if (const int sig = recordedEndingSignal(); sig != 0) return 128 + sig;
    if (!takeStopRequest()) return 0;
    stopForJobControl();  // and on SIGCONT, the terminal taken back, look again
  }
}

bool TtyTerminal::inForeground() const {
  const pid_t front = tcgetpgrp(in_);
  return front < 0 || front == getpgrp();
}

void TtyTerminal::handBack(bool leaveScreen) noexcept {
  // The modes first and at once: a terminal that takes no output still gets them.
  if (hold_ == Hold::Active) tcsetattr(in_, TCSANOW, &saved_);
  // Nothing to undo on the screen when the set-up never went out and no picture was handed on.
  if (shows_ == Shows::ShellScreen) return;
  // Where the terminal has no alternate screen, the picture is on its only one: cleared.
  std::string bytes = Painter::leaveSequence(leaveScreen && altScreen_);
  if (pasteMarks_) bytes += "\x1b[?2004l";
  if (leaveScreen && !altScreen_) bytes += Painter::clearSequence();
  // A terminal that went away or takes nothing gets what it takes; leaving goes on. An ending
  // signal cuts the wait short unless one is being acted on already.
  const bool wake = recordedEndingSignal() == 0;
  if (output_.write(bytes, kLeaveStall, wake) == TtyOutput::Result::Stalled) stuck_ = true;
  if (leaveScreen) shows_ = Shows::ShellScreen;
}

void TtyTerminal::stopForJobControl() {
  if (hold_ != Hold::Active && hold_ != Hold::Away) return;
  if (hold_ == Hold::Active && inForeground()) handBack(true);
  hold_ = Hold::Away;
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
  forgetContinued();
  comeBack();
}

void TtyTerminal::comeBack() {
  if (hold_ != Hold::Active && hold_ != Hold::Away) return;
  if (!inForeground()) {
    // Continued in the background: the terminal is the foreground job's until a SIGCONT finds
    // this program in front again.
    hold_ = Hold::Away;
    return;
  }
  hold_ = Hold::Active;
  stuck_ = false;
  // Whatever ran meanwhile had the terminal: its modes, the set-up and every cell again.
  tcsetattr(in_, TCSANOW, &raw_);
  shows_ = Shows::ShellScreen;
  waiting_ = 0;
  checkSize();  // the notice, or every cell painted again
}

TtyTerminal::Event TtyTerminal::waitEvent(bool input, std::chrono::nanoseconds timeout,
                                          int watchFd) {
  static const sigset_t watched = terminalSignalSet();
  // With no events asked for, poll still reports a hang-up.
  pollfd fds[2] = {{in_, static_cast<short>(input ? POLLIN : 0), 0}, {watchFd, POLLIN, 0}};
  // A signal that came before the wait is already recorded; one that comes during it ends it.
  const int n =
      pollWakingOn(fds, watchFd >= 0 ? 2 : 1, timeout, watched, anyTerminalSignalRecorded);
  if (n < 0) {
    if (errno == EINTR) return {};
    throw SessionEnded(1, "cannot wait for the terminal: " + reasonOf(errno));
  }
  if (n == 0) return {};
  if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) terminalGone();
  return {(fds[0].revents & POLLIN) != 0, watchFd >= 0 && fds[1].revents != 0};
}

int TtyTerminal::bytesWaiting() {
  int n = 0;
  if (ioctl(in_, FIONREAD, &n) != 0) return 0;
  return n;
}

std::optional<Key> TtyTerminal::takeKey(bool block) {
  for (;;) {
    checkSignals();
    if (hold_ == Hold::Active) {
      // A key the decoder has settled, or held bytes whose wait has run out, come first.
      std::optional<Key> key;
      if (decoder_.pending()) key = decoder_.noByteBy(now());
      if (!key) {
        if (waiting_ <= 0) waiting_ = bytesWaiting();
        if (waiting_ > 0) {
          // One byte at a time: a byte the key at hand does not need stays in the tty for the
          // next program.
          unsigned char byte = 0;
          const ssize_t n = ::read(in_, &byte, 1);
          if (n == 1) {
            --waiting_;
            key = decoder_.feed(byte, now());
            if (!key) continue;
          } else {
            waiting_ = 0;
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            terminalGone();  // end of file or EIO: the terminal hung up
          }
        }
      }
      if (key) {
        if (shows_ != Shows::SizeNotice) return key;
        // A program that follows the window takes q, which leaves it, through the notice too.
        if (follows_ && key->isCharacter() && key->ch() == 'q') return key;
        // Typed while the window is too small, where nothing of the screen shows: dropped.
        keyDropped_ = true;
        continue;
      }
      if (keyDropped_) {
        // One bell for the keys dropped since the last, once no more are waiting.
        keyDropped_ = false;
        bell();
      }
      if (decoder_.pending()) {
        if (!block) return std::nullopt;
        const auto left = std::max(decoder_.deadline() - now(), KeyDecoder::Time::zero());
        if (waitEvent(true, left).input) waiting_ = 1;
        continue;
      }
    }
    if (!block) return std::nullopt;
    // While the terminal is not ours no key is taken: wait for a signal only. A shell's fg
    // gives a job that runs in the background the terminal without a signal, so that one looks
    // again now and then.
    const bool input = hold_ == Hold::Active;
    const auto limit = hold_ == Hold::Away ? kBackgroundLook : std::chrono::nanoseconds(-1);
    if (waitEvent(input, limit).input) waiting_ = 1;
  }
}

Key TtyTerminal::waitKey() { return *takeKey(true); }

Wake TtyTerminal::waitAny(int watchFd, std::chrono::milliseconds timeout) {
  Wake wake;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    wake.key = takeKey(false);  // signals and resizes are acted on there too
    if (wake.key) return wake;
    if (resized_) {
      resized_ = false;
      wake.resized = true;
      return wake;
    }
    // The longest this wait may sleep: the caller's limit, a held ESC's settling, the look of a
    // program in the background.
    std::chrono::nanoseconds limit(-1);
    if (timeout.count() >= 0) {
      limit = std::max(start + timeout - std::chrono::steady_clock::now(),
                       std::chrono::steady_clock::duration::zero());
      if (limit.count() == 0) return wake;
    }
    const auto shorten = [&limit](std::chrono::nanoseconds to) {
      if (limit.count() < 0 || to < limit) limit = to;
    };
    const bool input = hold_ == Hold::Active;
    if (input && decoder_.pending()) {
      shorten(std::max(decoder_.deadline() - now(), KeyDecoder::Time::zero()));
    }
    if (hold_ == Hold::Away) shorten(kBackgroundLook);
    const Event event = waitEvent(input, limit, watchFd);
    if (event.input) waiting_ = 1;
    if (event.watched) {
      wake.watched = true;
      return wake;
    }
  }
}

std::optional<Key> TtyTerminal::pollKey() { return takeKey(false); }

void TtyTerminal::bell() {
  if (hold_ == Hold::Active) send(Painter::bellSequence());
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
  if (hold_ == Hold::Restored) return;
  if (hold_ == Hold::KeptPicture && how == Leave::KeepPicture) return;
  // Stopped or in the background, the terminal is as it was found or another job's: untouched.
  if (hold_ != Hold::Away) handBack(how == Leave::Restore);
  if (hold_ == Hold::Active || hold_ == Hold::Away) releaseTerminalSignals();
  std::fflush(stdout);
  hold_ = how == Leave::Restore ? Hold::Restored : Hold::KeptPicture;
}

}  // namespace quill
