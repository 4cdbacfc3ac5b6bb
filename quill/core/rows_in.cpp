// RowReader: a byte-at-a-time parser for the row formats over a buffered descriptor.
#include "core/rows_in.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/fault.h"
#include "core/failure.h"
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

RowReader::RowReader(Format format, int fd, std::string name)
    : format_(format), fd_(fd), name_(std::move(name)), buffer_(1 << 16) {
  // The first three bytes, however the input delivers them, for the byte-order mark.
  while (!eof_ && end_ < 3) readMore();
  if (end_ >= 3 && static_cast<unsigned char>(buffer_[0]) == 0xEF &&
      static_cast<unsigned char>(buffer_[1]) == 0xBB &&
      static_cast<unsigned char>(buffer_[2]) == 0xBF) {
    pos_ = 3;
  }
}

void RowReader::readMore() {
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

bool RowReader::fill() {
  pos_ = end_ = 0;
  if (!eof_) readMore();
  return end_ > 0;
}

int RowReader::peek() {
  if (pos_ >= end_ && !fill()) return -1;
  return static_cast<unsigned char>(buffer_[pos_]);
}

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

bool RowReader::loneCrLineEnds() const {
  if (sawLf_) return false;
  return std::find(buffer_.begin() + static_cast<std::ptrdiff_t>(pos_),
                   buffer_.begin() + static_cast<std::ptrdiff_t>(end_),
                   '\n') == buffer_.begin() + static_cast<std::ptrdiff_t>(end_);
}

void RowReader::refuse(const std::string& what) const {
  throw placedFailure(name_, rowLine_, what + "; nothing was imported");
}

void RowReader::refuseAt(long long byte, const std::string& what) const {
  refuse("byte " + std::to_string(byte) + ": " + what);
}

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
      return nextDelimited(values, ',', true, false);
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

bool RowReader::nextDelimited(std::vector<std::string>& values, char separator, bool quoting,
                              bool escapes) {
  const auto loneCr = [&] {
    refuse("line ends are lone CRs; make them LF or CR LF (tr '\\r' '\\n')");
  };
  for (;;) {
    if (peek() < 0) return false;
    rowLine_ = lineNow_;
    values.clear();
    rowBytes_ = 0;
    bool quotedAny = false;
    for (;;) {
      std::string& value = newValue(values, "values");
      int c = get();
      if (quoting && c == '"') {
        quotedAny = true;
        for (;;) {
          c = get();
          if (c < 0) refuse("column " + std::to_string(values.size()) + ": a quote is not closed");
          if (c == '"') {
            if (peek() != '"') break;
            c = get();
          }
          addChar(value, c);
        }
        c = get();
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
        if (c == '\n' && rawCr) {
          value.pop_back();
          --rowBytes_;
        }
      }
      if (c == separator) continue;
      break;  // the line end or the end of the input ends the row
    }
    if (values.size() == 1 && values[0].empty() && !quotedAny) continue;  // a blank line
    return true;
  }
}

void RowReader::skipJsonBlanks() {
  for (int c = peek(); c == ' ' || c == '\t' || c == '\r'; c = peek()) get();
}

// The rest of a UTF-8 sequence whose first byte `lead` has been read: RFC 3629's well-formed
// sequences only (no overlong form, no surrogate, nothing past U+10FFFF).
void RowReader::jsonUtf8(std::string& out, int lead, const char* what) {
  const long long at = lineByte_;
  const auto bad = [&] { refuseAt(at, std::string("a ") + what + " that is not UTF-8"); };
  int length = 0;
  int least = 0x80;
  int most = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 2;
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
    if (c < least || c > most) bad();
    addChar(out, get());
    least = 0x80;
    most = 0xBF;
  }
}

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
    for (const char b : utf8) addChar(out, static_cast<unsigned char>(b));
  }
}

// A number as RFC 8259 writes it: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
void RowReader::jsonNumber(std::string& out) {
  const long long at = lineByte_ + 1;
  const auto bad = [&] { refuseAt(at, "a number that is not JSON"); };
  const auto digits = [&] {
    if (!isDigit(peek())) bad();
    while (isDigit(peek())) addChar(out, get());
  };
  if (peek() == '-') addChar(out, get());
  if (peek() == '0') {
    addChar(out, get());
  } else {
    digits();
  }
  if (peek() == '.') {
    addChar(out, get());
    digits();
  }
  if (peek() == 'e' || peek() == 'E') {
    addChar(out, get());
    if (peek() == '+' || peek() == '-') addChar(out, get());
    digits();
  }
  const int c = peek();
  if (isDigit(c) || c == '.' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) bad();
}

void RowReader::jsonWord(std::string& out, const char* word) {
  const long long at = lineByte_ + 1;
  for (const char* w = word; *w; ++w) {
    if (get() != static_cast<unsigned char>(*w)) {
      refuseAt(at, "a value that is not JSON (a string, number, true, false or null)");
    }
  }
  const int c = peek();
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c)) {
    refuseAt(at, "a value that is not JSON (a string, number, true, false or null)");
  }
  if (word[0] != 'n') out = word;  // null is an empty value
}

void RowReader::jsonValue(std::string& out, std::size_t key) {
  const int c = peek();
  if (c == '"') {
    jsonString(out, "string");
  } else if (c == '-' || isDigit(c)) {
    jsonNumber(out);
  } else if (c == 't') {
    jsonWord(out, "true");
  } else if (c == 'f') {
    jsonWord(out, "false");
  } else if (c == 'n') {
    jsonWord(out, "null");
  } else if (c == '{' || c == '[') {
    refuse("the value of key " + std::to_string(key) + " is " +
           (c == '{' ? "an object" : "an array") + "; an answer is one string or number");
  } else {
    refuse("the value of key " + std::to_string(key) + " is not a string");
  }
}

bool RowReader::nextJson(std::vector<std::string>& values, std::vector<std::string>& keys) {
  for (;;) {
    skipJsonBlanks();
    int c = peek();
    if (c < 0) return false;
    rowLine_ = lineNow_;
    if (c == '\n') {
      get();
      continue;  // a blank line
    }
    if (get() != '{') refuse("a line is not a JSON object");
    skipJsonBlanks();
    if (peek() == '}') {
      get();
    } else {
      for (;;) {
        skipJsonBlanks();
        jsonString(newValue(keys, "keys"), "key");
        skipJsonBlanks();
        if (get() != ':') refuse("a key without ':' after it");
        skipJsonBlanks();
        jsonValue(values.emplace_back(), keys.size());
        skipJsonBlanks();
        c = get();
        if (c == '}') break;
        if (c != ',') refuse("an object must end on its line with '}'");
      }
    }
    skipJsonBlanks();
    c = get();
    if (c >= 0 && c != '\n') refuse("text after the object");
    return true;
  }
}

}  // namespace quill::cli
