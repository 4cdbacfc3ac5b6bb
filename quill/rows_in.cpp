// RowReader: a byte-at-a-time parser for the three row formats over a buffered descriptor.
#include "rows_in.h"

#include <unistd.h>

#include <cerrno>

#include "cp437.h"
#include "failure.h"
#include "fault.h"
#include "item_limit.h"

namespace quill::cli {
namespace {

// A value longer than this in UTF-8 has more characters than any answer holds bytes.
constexpr std::size_t kMostValueBytes = 4 * kMaxItemBytes + 4;

int hexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

RowReader::RowReader(Format format, int fd, std::string name)
    : format_(format), fd_(fd), name_(std::move(name)), buffer_(1 << 16) {
  // The first three bytes, however the input delivers them, for the byte-order mark.
  while (!eof_ && end_ < 3) readMore();
  // The casts matter where char is signed: 0xEF would otherwise compare as a negative number.
  // Without a mark, pos_ stays 0 and these bytes are read as data.
  if (end_ >= 3 && static_cast<unsigned char>(buffer_[0]) == 0xEF &&
      static_cast<unsigned char>(buffer_[1]) == 0xBB &&
      static_cast<unsigned char>(buffer_[2]) == 0xBF) {
    pos_ = 3;
  }
}

void RowReader::readMore() {
  for (;;) {
    // Callers leave room after end_: with none, read() would be asked for zero bytes and its 0
    // taken for the end of the input.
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
  // Called once pos_ has reached end_, so nothing unread is dropped. eof_ sticks: after the end
  // the descriptor is not read again.
  pos_ = end_ = 0;
  if (!eof_) readMore();
  return end_ > 0;
}

int RowReader::peek() {
  if (pos_ >= end_ && !fill()) return -1;
  // The cast keeps bytes in 0 to 255, so a byte 0xFF is not mistaken for the -1 that means the
  // end.
  return static_cast<unsigned char>(buffer_[pos_]);
}

int RowReader::get() {
  if (pos_ >= end_ && !fill()) return -1;
  const int c = static_cast<unsigned char>(buffer_[pos_++]);
  // A line is counted when its newline is consumed, not when peek() sees it, so looking ahead
  // cannot count it twice.
  if (c == '\n') ++lineNow_;
  return c;
}

void RowReader::refuse(const std::string& what) const {
  throw placedFailure(name_, rowLine_, what + "; nothing was imported");
}

void RowReader::addChar(std::string& value, int c) {
  // Tested before the append, so a value stops growing at the limit however long the input runs
  // on.
  if (value.size() >= kMostValueBytes) [[unlikely]] {
    refuse("a value longer than any answer can be (" + std::to_string(kMaxItemBytes) + " bytes)");
  }
  value += static_cast<char>(c);
}

bool RowReader::next(std::vector<std::string>& values, std::vector<std::string>& keys) {
  values.clear();
  keys.clear();
  switch (format_) {
    case Format::Csv:
      return nextDelimited(values, ',', true);
    case Format::Tsv:
      return nextDelimited(values, '\t', false);
    case Format::Jsonl:
      return nextJson(values, keys);
    case Format::Report:
      break;
  }
  return false;
}

bool RowReader::nextDelimited(std::vector<std::string>& values, char separator, bool quoting) {
  for (;;) {
    if (peek() < 0) return false;
    // The row's place is fixed before its first byte is taken. Line breaks inside quotes move
    // lineNow_ on, but refuse() still names this line.
    rowLine_ = lineNow_;
    values.clear();
    bool quotedAny = false;
    for (;;) {
      // Tested before another value is begun: a tenth separator, even one that ends the row, comes
      // back here with ten values and is refused.
      if (values.size() == kMostValues) {
        refuse("a row of more than " + std::to_string(kMostValues) +
               " values; a record has ten answers");
      }
      std::string& value = values.emplace_back();
      int c = get();
      if (quoting && c == '"') {
        quotedAny = true;
        for (;;) {
          c = get();
          if (c < 0) refuse("column " + std::to_string(values.size()) + ": a quote is not closed");
          if (c == '"') {
            // A doubled quote stands for one, so "a""b" gives a"b. A quote with anything else
            // after it closes the value.
            if (peek() != '"') break;
            c = get();
          }
          addChar(value, c);
        }
        c = get();
        // After a closing quote a CR is dropped just when LF follows; a CR elsewhere counts as
        // text after the quote.
        if (c == '\r' && peek() == '\n') c = get();
        if (c >= 0 && c != separator && c != '\n') {
          refuse("column " + std::to_string(values.size()) + ": text after the closing quote");
        }
      } else {
        while (c >= 0 && c != separator && c != '\n') {
          addChar(value, c);
          c = get();
        }
        // Here the CR of a CRLF was already stored as part of the value, so it is taken off again.
        if (c == '\n' && !value.empty() && value.back() == '\r') value.pop_back();
      }
      if (c == separator) continue;
      break;  // the line end or the end of the input ends the row
    }
    // A line holding just "" in CSV sets quotedAny, so it is a row with one empty value and not a
    // blank line.
    if (values.size() == 1 && values[0].empty() && !quotedAny) continue;  // a blank line
    return true;
  }
}

void RowReader::skipJsonBlanks() {
  // The newline is left out on purpose: it ends a row, and the callers must see it.
  for (int c = peek(); c == ' ' || c == '\t' || c == '\r'; c = peek()) get();
}

std::string RowReader::jsonString() {
  if (get() != '"') refuse("a key or value is not a JSON string");
  std::string out;
  for (;;) {
    int c = get();
    if (c < 0 || c == '\n') refuse("a string is not closed on its line");
    if (c == '"') return out;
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
          // Each half carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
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
    // Decoded bytes go through addChar() too, so escapes count toward the value's limit.
    for (const char b : utf8) addChar(out, static_cast<unsigned char>(b));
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
    // An empty object is still a row: next() returns true with no keys and no values.
    if (peek() == '}') {
      get();
    } else {
      for (;;) {
        skipJsonBlanks();
        if (keys.size() == kMostValues) {
          refuse("an object of more than " + std::to_string(kMostValues) +
                 " values; a record has ten answers");
        }
        keys.push_back(jsonString());
        skipJsonBlanks();
        if (get() != ':') refuse("a key without ':' after it");
        skipJsonBlanks();
        // Peeked at here, before jsonString() would refuse it, so that the message can give the
        // key's place. The key is already in keys, so the first one is key 1.
        if (peek() != '"')
          refuse("the value of key " + std::to_string(keys.size()) + " is not a string");
        values.push_back(jsonString());
        skipJsonBlanks();
        c = get();
        if (c == '}') break;
        if (c != ',') refuse("an object must end on its line with '}'");
      }
    }
    skipJsonBlanks();
    c = get();
    // The last object may end at the end of the input without a newline.
    if (c >= 0 && c != '\n') refuse("text after the object");
    return true;
  }
}

}  // namespace quill::cli
