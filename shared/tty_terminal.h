// TtyTerminal: the real device. Raw mode on the controlling terminal, the alternate screen, line
// wrap off; presents through a Painter with one write; decodes keys; acts on signals and resizes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <termios.h>

#include "keys.h"
#include "painter.h"
#include "terminal.h"

namespace quill {

class TtyTerminal : public Terminal {
 public:
  // Takes over the terminal on standard input and output. Throws Fault with a message saying
  // that a terminal is needed when there is none, TERM is unset or "dumb".
  static std::unique_ptr<TtyTerminal> open();
  ~TtyTerminal() override;

  void present(const Screen& screen) override;
  Key waitKey() override;
  std::optional<Key> pollKey() override;
  void bell() override;
  void sleepFor(std::chrono::milliseconds time) override;
  void leave(Leave how) override;

  const Capabilities& capabilities() const { return caps_; }

 private:
  TtyTerminal(int in, int out, const termios& saved, Capabilities caps);
  std::optional<Key> readKey(int timeoutMs);
  void checkSignals();
  void checkSize();
  void writeAll(const std::string& bytes);

  int in_;
  int out_;
  termios saved_;
  Capabilities caps_;
  Painter painter_;
  Screen last_;
  bool entered_ = true;
  bool tooSmall_ = false;
  KeyDecoder decoder_;
};

// True when the locale's character set is UTF-8.
bool localeIsUtf8();

}  // namespace quill
