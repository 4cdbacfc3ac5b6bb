// ScriptedTerminal: keys from a byte script through the real decoder; everything else recorded.
#include "scripted_terminal.h"

namespace quill {

void ScriptedTerminal::type(std::string_view bytes) {
  bytes_.append(bytes);
  quietAt_.push_back(bytes_.size());
}

std::optional<Key> ScriptedTerminal::decodeNext() {
  // The bytes of one type() call come together; the line is then quiet for the ESC delay.
  while (next_ < bytes_.size() || decoder_.pending()) {
    while (!quietAt_.empty() && quietAt_.front() <= next_) {
      quietAt_.pop_front();
      now_ += KeyDecoder::kEscDelay;
      if (auto key = decoder_.noByteBy(now_)) return key;
    }
    if (next_ >= bytes_.size()) return decoder_.noByteBy(now_ + KeyDecoder::kEscDelay);
    if (auto key = decoder_.feed(static_cast<unsigned char>(bytes_[next_++]), now_)) return key;
  }
  return std::nullopt;
}

void ScriptedTerminal::present(const Screen& screen) {
  shown_ = screen;
  ++presents_;
}

Key ScriptedTerminal::waitKey() {
  if (auto key = decodeNext()) return *key;
  throw SessionEnded(99, "the scripted keyboard has no more keys");
}

std::optional<Key> ScriptedTerminal::pollKey() {
  if (!resizes_.empty() && resizes_.front().first <= next_) return std::nullopt;
  return decodeNext();
}

void ScriptedTerminal::resize(WindowSize size) { resizes_.emplace_back(bytes_.size(), size); }

Wake ScriptedTerminal::waitAny(int /*watchFd*/, std::chrono::milliseconds timeout) {
  if (!resizes_.empty() && resizes_.front().first <= next_) {
    window_ = resizes_.front().second;
    resizes_.pop_front();
    return Wake{std::nullopt, true, false};
  }
  // A wait with no time to wait finds nothing once the script is used up.
  if (timeout.count() == 0 && used()) return Wake{};
  return Wake{waitKey(), false, false};
}

}  // namespace quill
