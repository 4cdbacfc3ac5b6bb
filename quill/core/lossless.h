// The one fixed table between code page 437 bytes and Unicode that loses nothing: the screens'
// glyphs, except that 0x00 is U+0000 and 0xFF is U+00A0 (the screens show both as a blank).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quill::lossless {

// The byte a character stands for, or nothing when the table lacks it.
std::optional<unsigned char> toByte(char32_t ch);

// The UTF-8 of the character of `byte`.
std::string_view utf8Of(unsigned char byte);

// Appends the UTF-8 of the characters of `bytes`.
void appendUtf8(std::string& out, std::string_view bytes);
std::string toUtf8(std::string_view bytes);

// Why UTF-8 text has no bytes: where (the 1-based character) and what.
struct Refusal {
  long long character = 0;
  std::string reason;
  bool notUtf8 = false;  // a malformed sequence, not a character the table lacks
};

// A character as its code point is written: U+00E9.
std::string codePoint(char32_t ch);

// The character of the UTF-8 sequence at `at`, which then moves past it; nothing for a
// malformed sequence (an overlong form, a surrogate, past U+10FFFF, cut short).
std::optional<char32_t> decodeUtf8(std::string_view utf8, std::size_t& at);

// Decodes UTF-8 and maps each character back to its byte, appending to `out`. Returns the first
// problem: a malformed sequence or a character the table lacks.
std::optional<Refusal> appendBytes(std::string& out, std::string_view utf8);

}  // namespace quill::lossless
