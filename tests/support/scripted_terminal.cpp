// ScriptedTerminal: keys from a byte script through the real decoder; everything else recorded.
#include "scripted_terminal.h"

namespace quill {

void ScriptedTerminal::type(std::string_view bytes) {
  bytes_.append(bytes);
  quietAt_.push_back(bytes_.size());
}

std::optional<Key> ScriptedTerminal::decodeNext() {
  while (next_ < bytes_.size() || decoder_.pending()) {
    while (!quietAt_.empty() && quietAt_.front() <= next_) {
      quietAt_.pop_front();
      if (auto key = decoder_.timeout()) return key;
    }
    if (next_ >= bytes_.size()) return decoder_.timeout();
    if (auto key = decoder_.feed(static_cast<unsigned char>(bytes_[next_++]))) return key;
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
