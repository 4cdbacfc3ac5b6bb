// InputDecoder: the bytes of an import's input in another encoding (windows-1252, ISO-8859-1,
// UTF-16 with its byte-order mark, whatever iconv knows) turned into UTF-8 as they are read.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <string>

namespace quill::cli {

class InputDecoder {
 public:
  // Throws Failure naming --encoding for a name iconv does not know.
  explicit InputDecoder(const std::string& encoding);
  ~InputDecoder();
  InputDecoder(const InputDecoder&) = delete;
  InputDecoder& operator=(const InputDecoder&) = delete;

  // Takes raw bytes; they are kept until decode() has turned them into UTF-8.
  void take(const char* bytes, std::size_t n) { pending_.append(bytes, n); }
  // Writes as much UTF-8 as fits into `out` (at least 4 bytes of room) and returns its length.
  // With `last`, the bytes pending are all there is: a sequence cut short is refused. Throws
  // Failure, with `inputName`, for bytes that are not of the encoding.
  std::size_t decode(char* out, std::size_t room, bool last, const std::string& inputName);
  bool pending() const { return at_ < pending_.size(); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  iconv_t cd_;
  std::string pending_;
  std::size_t at_ = 0;          // of pending_, the first byte not yet decoded
  long long decodedBytes_ = 0;  // raw bytes of the input decoded before pending_
};

}  // namespace quill::cli
