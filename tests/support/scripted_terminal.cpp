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

std::optional<Key> ScriptedTerminal::pollKey() { return decodeNext(); }

}  // namespace quill
