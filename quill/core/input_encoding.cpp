// InputDecoder over iconv(3).
#include "core/input_encoding.h"

#include <cerrno>

#include "core/failure.h"

namespace quill::cli {

// Runs raw input through one iconv conversion, piece by piece. take() appends to pending_ and
// decode() moves at_ past what iconv used, so a character split between two pieces waits there for
// its rest. The conversion state lives in cd_ between calls, so bytes must be taken in input
// order.
InputDecoder::InputDecoder(const std::string& encoding)
    : name_(encoding), cd_(::iconv_open("UTF-8", encoding.c_str())) {
  if (cd_ == reinterpret_cast<iconv_t>(-1)) {
    throw Failure("--encoding \"" + shownName(encoding) +
                  "\": not an encoding this system knows (iconv -l lists them; windows-1252, "
                  "ISO-8859-1, ISO-8859-15 and UTF-16 are common)");
  }
}

InputDecoder::~InputDecoder() { ::iconv_close(cd_); }

std::size_t InputDecoder::decode(char* out, std::size_t room, bool last,
                                 const std::string& inputName) {
  char* in = pending_.data() + at_;
  std::size_t inLeft = pending_.size() - at_;
  char* to = out;
  std::size_t toLeft = room;
  const std::size_t result = ::iconv(cd_, &in, &inLeft, &to, &toLeft);
  const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
  const auto used = static_cast<std::size_t>(in - (pending_.data() + at_));
  at_ += used;
  // A full `out` (E2BIG) is no failure: the rest stays pending for the next call. EINVAL means an
  // incomplete character at the end, which more input may still complete unless this is the last.
  if (error == EILSEQ || (error == EINVAL && last)) {
    const long long byte = decodedBytes_ + static_cast<long long>(at_) + 1;
    throw Failure(inputName + ": byte " + std::to_string(byte) + " is not a character of " + name_ +
                  (error == EINVAL ? " (the input ends inside one)" : "") +
                  "; nothing was imported");
  }
  // Room is kept small: the bytes decoded are dropped once there are many.
  if (at_ > (1 << 16)) {
    decodedBytes_ += static_cast<long long>(at_);
    pending_.erase(0, at_);
    at_ = 0;
  }
  return static_cast<std::size_t>(to - out);
}

}  // namespace quill::cli
