// RowReader: a byte-at-a-time parser for the row formats over a buffered descriptor.
#include "core/rows_in.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/fault.h"
#include "core/failure.h"
#include "core/field_columns.h"
#include "model/cp437.h"
#include "model/item_limit.h"

namespace quill::cli {
namespace {

// A value longer than this in UTF-8 has more characters than any answer holds bytes.
constexpr std::size_t kMostValueBytes = 4 * kMaxItemBytes + 4;
// The values of one row together: as many bytes as ten answers can take.
constexpr std::size_t kMostRowBytes = 10 * kMostValueBytes;

int hexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isDigit(int c) { return c >= '0' && c <= '9'; }

std::string hexByte(int c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(c));
  return text;
}

}  // namespace

// Settles the encoding before the first row is parsed: a named encoding sets up the decoder at
// once, and otherwise the first bytes are looked at for a UTF-16 mark. The bytes of a skipped mark
// don't pass through get(), so they are not counted in lineByte_.
RowReader::RowReader(Format format, int fd, std::string name, const ReadOptions& options)
    : format_(format), fd_(fd), name_(std::move(name)), options_(options), buffer_(1 << 16) {
  if (!options_.encoding.empty()) {
    decoder_ = std::make_unique<InputDecoder>(options_.encoding);
  }
  // The first three bytes, however the input delivers them, for the byte-order mark.
  while (!eof_ && end_ < 3) readMore();
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(buffer_[i]); };
  if (!decoder_ && end_ >= 2 &&
      ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF))) {
    // UTF-16, which its mark tells apart from any text of one byte a character.
    decoder_ = std::make_unique<InputDecoder>("UTF-16");
    // The bytes already read can't be read from the descriptor again, so they go to the decoder.
    // With end_ back at 0 the decoded text then overwrites them in the buffer.
    decoder_->take(buffer_.data(), end_);
    // From here eof_ means that the decoder has nothing more to give, and rawEof_ takes over the
    // end of the descriptor. Without the move, a short input read whole by now would end before
    // any of it was decoded.
    rawEof_ = eof_;
    eof_ = false;
    end_ = 0;
    while (!eof_ && end_ < 3) readMore();
  }
  if (end_ >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) pos_ = 3;
}

// Appends at least one byte at end_ or sets eof_. The buffer must have room after end_: a read
// into no space returns 0 and would pass for the end of the input. Both callers see to this, the
// constructor with fewer than three bytes held and fill() with none.
void RowReader::readMore() {
  if (decoder_) {
    char raw[1 << 14];
    for (;;) {
      // What the decoder holds is used up before more is read. When that yields nothing, as with
      // half a character at the end of a block, the loop goes on to read; only after rawEof_ does
      // an empty result end the input.
      if (decoder_->pending() || rawEof_) {
        const std::size_t n =
            decoder_->decode(buffer_.data() + end_, buffer_.size() - end_, rawEof_, name_);
        end_ += n;
        if (n > 0) return;
        if (rawEof_) {
          eof_ = true;
          return;
        }
      }
      const ssize_t n = ::read(fd_, raw, sizeof raw);
      if (n < 0) {
        // A signal that interrupts the read is no failure, so the read is tried again.
        if (errno == EINTR) continue;
        throw systemFault("cannot read", name_, errno);
      }
      if (n == 0) rawEof_ = true;
      decoder_->take(raw, static_cast<std::size_t>(n));
    }
  }
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw systemFault("cannot read", name_, errno);
    }
    if (n == 0) eof_ = true;
    end_ += static_cast<std::size_t>(n);
    return;
  }
}

// Drops the whole buffer, so it may run only when pos_ has reached end_, as peek() and get() check
// first.
bool RowReader::fill() {
  pos_ = end_ = 0;
  if (!eof_) readMore();
  return end_ > 0;
}

// Bytes come back as 0 to 255, so -1 can only be the end of the input, even for a byte 0xFF.
// Looking ahead leaves lineNow_ and lineByte_ as they are.
int RowReader::peek() {
  if (pos_ >= end_ && !fill()) return -1;
  return static_cast<unsigned char>(buffer_[pos_]);
}

// Parsing consumes input only through here, which keeps the line and byte counts right. After the
// call lineByte_ is the 1-based place of the byte just read, or 0 after an LF.
int RowReader::get() {
  if (pos_ >= end_ && !fill()) return -1;
  const int c = static_cast<unsigned char>(buffer_[pos_++]);
  ++lineByte_;
  if (c == '\n') {
    ++lineNow_;
    lineByte_ = 0;
    sawLf_ = true;
  }
  return c;
}

// Looks no further than the bytes now buffered and reads nothing. One LF read earlier settles the
// matter for the rest of the input, so a stray CR in a file with LF line ends stays part of its
// value.
bool RowReader::loneCrLineEnds() const {
  if (sawLf_) return false;
  return std::find(buffer_.begin() + static_cast<std::ptrdiff_t>(pos_),
                   buffer_.begin() + static_cast<std::ptrdiff_t>(end_),
                   '\n') == buffer_.begin() + static_cast<std::ptrdiff_t>(end_);
}

// Places the failure at rowLine_, not lineNow_: a quoted value or an array element may have run
// over several lines by the time the fault is seen. Each row parser must therefore set rowLine_
// before it can refuse anything.
void RowReader::refuse(const std::string& what) const {
  throw placedFailure(name_, rowLine_, what + "; nothing was imported");
}

void RowReader::refuseAt(long long byte, const std::string& what) const {
  refuse("byte " + std::to_string(byte) + ": " + what);
}

// Both limits are tested before the byte is added, so neither the value nor the row total ever
// passes its limit here. JSON keys are built through this too and count towards the row.
void RowReader::addChar(std::string& value, int c) {
  if (value.size() >= kMostValueBytes || rowBytes_ >= kMostRowBytes) [[unlikely]] {
    if (value.size() >= kMostValueBytes) {
      refuse("a value longer than any answer can be (" + std::to_string(kMaxItemBytes) + " bytes)");
    }
    refuse("a row longer than ten answers can be");
  }
  value += static_cast<char>(c);
  ++rowBytes_;
}

// The row may reach kMostColumns values; the next one is refused before it is made. The returned
// reference is good only until the vector grows again.
std::string& RowReader::newValue(std::vector<std::string>& values, const char* what) {
  if (values.size() == kMostColumns) {
    refuse(std::string("a row of more than ") + std::to_string(kMostColumns) + " " + what);
  }
  return values.emplace_back();
}

bool RowReader::next(std::vector<std::string>& values, std::vector<std::string>& keys) {
  values.clear();
  keys.clear();
  rowBytes_ = 0;
  switch (format_) {
    case Format::Csv:
      return nextDelimited(values, options_.delimiter, true, false);
    case Format::Tsv:
      return nextDelimited(values, '\t', false, false);
    case Format::TsvEscaped:
      return nextDelimited(values, '\t', false, true);
    case Format::Jsonl:
      return nextJson(values, keys);
    case Format::Report:
      break;
  }
  return false;
}

// Reads one row, byte by byte, until an LF or the end of the input outside quotes. A separator
// always opens another value, so "a," gives two values, the second empty, even where the input
// ends right after the comma.
bool RowReader::nextDelimited(std::vector<std::string>& values, char separator, bool quoting,
                              bool escapes) {
  const auto loneCr = [&] {
    refuse("line ends are lone CRs; make them LF or CR LF (tr '\\r' '\\n')");
  };
  for (;;) {
    if (peek() < 0) return false;
    rowLine_ = lineNow_;
    // Cleared on each turn, since a blank line just skipped has left one empty value behind.
    values.clear();
    rowBytes_ = 0;
    bool quotedAny = false;
    for (;;) {
      std::string& value = newValue(values, "values");
      int c = get();
      // Only a quote that is the first byte of a value opens a quoted one; a quote further on is
      // taken as an ordinary byte.
      if (quoting && c == '"') {
        quotedAny = true;
        for (;;) {
          c = get();
          if (c < 0) refuse("column " + std::to_string(values.size()) + ": a quote is not closed");
          if (c == '"') {
            // Two quotes in a row stand for one: in "a""b" the second of the pair is consumed and
            // added, giving a"b. A quote followed by anything else closes the value.
            if (peek() != '"') break;
            c = get();
          }
          addChar(value, c);
        }
        c = get();
        // The CR of a CR LF is stepped over, so that the LF ends the row. A CR left alone here is
        // either a lone line end or text after the quote, and both are refused.
        if (c == '\r' && peek() == '\n') c = get();
        if (c == '\r' && loneCrLineEnds()) loneCr();
        if (c >= 0 && c != separator && c != '\n') {
          refuse("column " + std::to_string(values.size()) + ": text after the closing quote");
        }
      } else {
        bool rawCr = false;  // the last byte of the value is a CR of the input, not an escape
        while (c >= 0 && c != separator && c != '\n') {
          rawCr = c == '\r';
          if (c == '\r' && peek() != '\n' && loneCrLineEnds()) loneCr();
          if (escapes && c == '\\') {
            // \\, \t, \n and \r stand for their characters; any other backslash is itself.
            const int e = peek();
            const int decoded = e == '\\'  ? '\\'
                                : e == 't' ? '\t'
                                : e == 'n' ? '\n'
                                : e == 'r' ? '\r'
                                           : -1;
            if (decoded >= 0) {
              get();
              c = decoded;
              rawCr = false;
            }
            addChar(value, c);
            c = get();
            continue;
          }
          addChar(value, c);
          c = get();
        }
        // The CR was added before the LF after it was seen, so it is taken back out, from the
        // row's byte count too. In the escaped form a value ending in a written \r keeps its CR,
        // because rawCr is false for it.
        if (c == '\n' && rawCr) {
          value.pop_back();
          --rowBytes_;
        }
      }
      if (c == separator) continue;
      break;  // the line end or the end of the input ends the row
    }
    // The quotes make the difference: a line holding only "" in CSV is a row of one empty value,
    // while an empty line, or one with just CR LF, is skipped.
    if (values.size() == 1 && values[0].empty() && !quotedAny) continue;  // a blank line
    return true;
  }
}

// With JSON Lines an LF is left unread, which is how jsonObject() comes to refuse an object that
// runs on to a second line.
void RowReader::skipJsonBlanks() {
  const bool lineEnds = jsonShape_ == JsonShape::Array;
  for (int c = peek(); c == ' ' || c == '\t' || c == '\r' || (lineEnds && c == '\n'); c = peek()) {
    get();
  }
}

// The rest of a UTF-8 sequence whose first byte `lead` has been read: RFC 3629's well-formed
// sequences only (no overlong form, no surrogate, nothing past U+10FFFF).
void RowReader::jsonUtf8(std::string& out, int lead, const char* what) {
  // The lead byte has been read already, so lineByte_ is its own place and needs no 1 added.
  const long long at = lineByte_;
  const auto bad = [&] {
    refuseAt(at, std::string("a ") + what + " that is not UTF-8" +
                     (decoder_ ? ""
                               : " (give the input's encoding with --encoding, such as "
                                 "--encoding windows-1252)"));
  };
  int length = 0;
  int least = 0x80;
  int most = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 2;
    // Only the byte right after the lead has a narrowed range: E0 80 would be an overlong form and
    // ED A0 a surrogate. The loop widens the range again after that byte.
    if (lead == 0xE0) least = 0xA0;
    if (lead == 0xED) most = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 3;
    if (lead == 0xF0) least = 0x90;
    if (lead == 0xF4) most = 0x8F;
  } else {
    bad();
  }
  addChar(out, lead);
  for (int k = 0; k < length; ++k) {
    const int c = peek();
    // The end of the input peeks as -1, below any lower bound, so a sequence cut short is refused
    // here as well.
    if (c < least || c > most) bad();
    addChar(out, get());
    least = 0x80;
    most = 0xBF;
  }
}

// Adds the decoded text to `out` up to the closing quote. A raw LF is refused in an array too,
// whatever the shape of the input.
void RowReader::jsonString(std::string& out, const char* what) {
  if (get() != '"') refuse("a key or value is not a JSON string");
  for (;;) {
    int c = get();
    if (c < 0 || c == '\n') refuse("a string is not closed on its line");
    if (c == '"') return;
    if (c < 0x20) [[unlikely]] {
      if (c == 0) refuseAt(lineByte_, std::string("a NUL byte in a ") + what);
      refuseAt(lineByte_, std::string("a raw control byte (") + hexByte(c) + ") in a " + what +
                              ", which JSON must escape");
    }
    if (c >= 0x80) {
      jsonUtf8(out, c, what);
      continue;
    }
    if (c != '\\') {
      addChar(out, c);
      continue;
    }
    c = get();
    char32_t ch = 0;
    switch (c) {
      case '"':
        ch = '"';
        break;
      case '\\':
        ch = '\\';
        break;
      case '/':
        ch = '/';
        break;
      case 'b':
        ch = '\b';
        break;
      case 'f':
        ch = '\f';
        break;
      case 'n':
        ch = '\n';
        break;
      case 'r':
        ch = '\r';
        break;
      case 't':
        ch = '\t';
        break;
      case 'u': {
        const auto hex4 = [&]() {
          char32_t v = 0;
          for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(get());
            if (d < 0) refuse("a \\u escape needs four hex digits");
            v = v * 16 + static_cast<char32_t>(d);
          }
          return v;
        };
        ch = hex4();
        if (ch >= 0xD800 && ch <= 0xDBFF) {
          if (get() != '\\' || get() != 'u') refuse("a lone surrogate in a \\u escape");
          const char32_t low = hex4();
          if (low < 0xDC00 || low > 0xDFFF) refuse("a lone surrogate in a \\u escape");
          ch = 0x10000 + ((ch - 0xD800) << 10) + (low - 0xDC00);
        } else if (ch >= 0xDC00 && ch <= 0xDFFF) {
          refuse("a lone surrogate in a \\u escape");
        }
        break;
      }
      default:
        refuse("an unknown escape in a string");
    }
    std::string utf8;
    cp437::appendUtf8(utf8, ch);
    // The bytes go through addChar() one at a time so that escapes are held to the same limits as
    // plain text.
    for (const char b : utf8) addChar(out, static_cast<unsigned char>(b));
  }
}

// A number as RFC 8259 writes it, -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?, and
// as common writers also do: without the digits before or after the point (.5, -.5, 1.).
void RowReader::jsonNumber(std::string& out, const std::string& key) {
  const long long at = lineByte_ + 1;
  const auto bad = [&] {
    refuseAt(at,
             "the value of key \"" + shownInputName(key) + "\" is a number that is not valid JSON");
  };
  const auto digits = [&] {
    std::size_t n = 0;
    for (; isDigit(peek()); ++n) addChar(out, get());
    return n;
  };
  if (peek() == '-') addChar(out, get());
  std::size_t whole = 0;
  // A leading 0 must stand alone: in 007 the first 0 is the whole part, and the check at the end
  // finds a digit after it and refuses.
  if (peek() == '0') {
    addChar(out, get());
    whole = 1;
  } else {
    whole = digits();
  }
  std::size_t fraction = 0;
  if (peek() == '.') {
    addChar(out, get());
    fraction = digits();
  }
  // Digits on one side of the point are enough, so .5 and 1. pass, while a lone - or . does not.
  if (whole == 0 && fraction == 0) bad();
  if (peek() == 'e' || peek() == 'E') {
    addChar(out, get());
    if (peek() == '+' || peek() == '-') addChar(out, get());
    if (digits() == 0) bad();
  }
  const int c = peek();
  if (isDigit(c) || c == '.' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) bad();
}

void RowReader::jsonWord(std::string& out, const char* word, const std::string& key) {
  const long long at = lineByte_ + 1;
  const auto bad = [&] {
    refuseAt(at, "the value of key \"" + shownInputName(key) +
                     "\" is not valid JSON (a string, number, true, false or null)");
  };
  for (const char* w = word; *w; ++w) {
    if (get() != static_cast<unsigned char>(*w)) bad();
  }
  // The word must end here, or truex would be taken as true with text after it.
  const int c = peek();
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c)) bad();
  if (word[0] != 'n') out = word;  // null is an empty value
}

void RowReader::jsonValue(std::string& out, const std::string& key) {
  const int c = peek();
  const std::string named = "the value of key \"" + shownInputName(key) + "\"";
  if (c == '"') {
    jsonString(out, "string");
  } else if (c == '-' || c == '.' || isDigit(c)) {
    jsonNumber(out, key);
  } else if (c == 't') {
    jsonWord(out, "true", key);
  } else if (c == 'f') {
    jsonWord(out, "false", key);
  } else if (c == 'n') {
    jsonWord(out, "null", key);
  } else if (c == '{' || c == '[') {
    refuse(named + " is " + (c == '{' ? "an object" : "an array") +
           "; an answer is one string or number");
  } else {
    refuseAt(lineByte_ + 1, named + " is not valid JSON (a string, number, true, false or null)");
  }
}

// Adds one key and one value for each member, so the same index in both vectors belongs together.
// A repeated key is kept both times, and {} leaves both empty yet still counts as a row.
void RowReader::jsonObject(std::vector<std::string>& values, std::vector<std::string>& keys) {
  const bool lines = jsonShape_ == JsonShape::Lines;
  if (get() != '{') {
    refuse(lines ? "a line is not a JSON object" : "an element of the array is not a JSON object");
  }
  skipJsonBlanks();
  if (peek() == '}') {
    get();
    return;
  }
  for (;;) {
    // A comma must be followed by another key, so {"a":1,} is refused when jsonString() meets the
    // brace.
    skipJsonBlanks();
    std::string& key = newValue(keys, "keys");
    jsonString(key, "key");
    skipJsonBlanks();
    if (get() != ':') refuse("key \"" + shownInputName(key) + "\" without ':' after it");
    skipJsonBlanks();
    jsonValue(values.emplace_back(), key);
    skipJsonBlanks();
    const int c = get();
    if (c == '}') return;
    if (c != ',') {
      refuse(lines ? "an object must end on its line with '}'"
                   : "after the value of key \"" + shownInputName(key) + "\", no ',' or '}'");
    }
  }
}

// Moves up to the next object but leaves its first byte for jsonObject(), which checks it. That is
// also where a comma before the ']' is refused.
bool RowReader::nextArrayElement() {
  skipJsonBlanks();
  rowLine_ = lineNow_;
  int c = peek();
  if (c == ']') {
    get();
    jsonShape_ = JsonShape::ArrayEnded;
    // After the array only blanks and line ends may follow, up to the end of the input.
    for (c = get(); c == ' ' || c == '\t' || c == '\r' || c == '\n'; c = get()) {
    }
    rowLine_ = lineNow_;
    if (c >= 0) refuse("text after the array's ']'");
    return false;
  }
  if (arrayElements_ > 0) {
    if (c != ',') refuse(c < 0 ? "the array has no ']' at its end" : "no ',' between two objects");
    get();
    skipJsonBlanks();
    // Set again after the comma, since the object may begin on a later line than the one before it
    // ended.
    rowLine_ = lineNow_;
    c = peek();
  }
  if (c < 0) refuse("the array has no ']' at its end");
  ++arrayElements_;
  return true;
}

// The shape is decided once, at the first call, and steers all later ones. In JSON Lines the last
// object needs no LF after it.
bool RowReader::nextJson(std::vector<std::string>& values, std::vector<std::string>& keys) {
  if (jsonShape_ == JsonShape::Unknown) {
    // An array of objects, or JSON Lines: the first byte after blanks and line ends says.
    for (int c = peek(); c == ' ' || c == '\t' || c == '\r' || c == '\n'; c = peek()) get();
    if (peek() == '[') {
      get();
      jsonShape_ = JsonShape::Array;
    } else {
      jsonShape_ = JsonShape::Lines;
    }
  }
  if (jsonShape_ == JsonShape::ArrayEnded) return false;
  if (jsonShape_ == JsonShape::Array) {
    if (!nextArrayElement()) return false;
    jsonObject(values, keys);
    return true;
  }
  for (;;) {
    skipJsonBlanks();
    int c = peek();
    if (c < 0) return false;
    rowLine_ = lineNow_;
    if (c == '\n') {
      get();
      continue;  // a blank line
    }
    jsonObject(values, keys);
    skipJsonBlanks();
    c = get();
    if (c >= 0 && c != '\n') refuse("text after the object");
    return true;
  }
}

}  // namespace quill::cli
