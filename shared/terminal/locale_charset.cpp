// The locale's character set from the C library, and the tables of an 8-bit set from iconv.
#include "terminal/locale_charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace quill {
namespace {

// One iconv conversion, closed when it goes.
class Conversion {
 public:
  Conversion(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
  ~Conversion() {
    if (ok()) ::iconv_close(cd_);
  }
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts `in` whole; the bytes out, or nothing when it cannot.
  std::optional<std::string> operator()(const char* in, std::size_t size) {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
    char out[16];
    char* inp = const_cast<char*>(in);
    char* outp = out;
    std::size_t inLeft = size;
    std::size_t outLeft = sizeof out;
    if (::iconv(cd_, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1) ||
        inLeft != 0) {
      return std::nullopt;
    }
    return std::string(out, static_cast<std::size_t>(outp - out));
  }

 private:
  iconv_t cd_;
};

bool isUtf8Name(const char* codeset) {
  return std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf-8") == 0 ||
         std::strcmp(codeset, "UTF8") == 0 || std::strcmp(codeset, "utf8") == 0;
}

bool isAsciiName(const char* codeset) {
  return std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "ASCII") == 0 ||
         std::strcmp(codeset, "US-ASCII") == 0;
}

}  // namespace

std::optional<cp437::EightBitSet> eightBitSet(const std::string& codeset) {
  Conversion toSet(codeset.c_str(), "UTF-32LE");
  Conversion fromSet("UTF-32LE", codeset.c_str());
  if (!toSet.ok() || !fromSet.ok()) return std::nullopt;
  cp437::EightBitSet set;
  for (int b = 0; b < 256; ++b) {
    const char32_t glyph = cp437::glyph(static_cast<unsigned char>(b));
    if (glyph >= 0x20 && glyph <= 0x7E) {
      set.shown[static_cast<std::size_t>(b)] = static_cast<unsigned char>(glyph);
      continue;
    }
    const std::uint32_t code = glyph;
    const char in[4] = {static_cast<char>(code & 0xFF), static_cast<char>((code >> 8) & 0xFF),
                        static_cast<char>((code >> 16) & 0xFF),
                        static_cast<char>((code >> 24) & 0xFF)};
    const std::optional<std::string> out = toSet(in, sizeof in);
    // One byte, and one that no terminal takes for a control.
    if (out && out->size() == 1 && static_cast<unsigned char>((*out)[0]) >= 0xA0) {
      set.shown[static_cast<std::size_t>(b)] = static_cast<unsigned char>((*out)[0]);
    }
  }
  for (int b = 0xA0; b < 256; ++b) {
    const char in = static_cast<char>(b);
    const std::optional<std::string> out = fromSet(&in, 1);
    if (!out || out->size() != 4) continue;
    const auto u = [&](int i) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>((*out)[i]));
    };
    const char32_t ch = u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24);
    if (ch >= 0xA0) set.typed[static_cast<std::size_t>(b - 0x80)] = ch;
  }
  return set;
}

LocaleCharset localeCharset() {
  LocaleCharset charset;
  // A locale that is not there leaves the C locale in place, whose codeset is ASCII.
  const bool loaded = std::setlocale(LC_CTYPE, "") != nullptr;
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr) charset.codeset = codeset;
  const bool oneByte = MB_CUR_MAX == 1;
  if (loaded) std::setlocale(LC_CTYPE, "C");
  if (codeset == nullptr) return charset;
  charset.utf8 = isUtf8Name(charset.codeset.c_str());
  if (!charset.utf8 && oneByte && !isAsciiName(charset.codeset.c_str())) {
    charset.eightBit = eightBitSet(charset.codeset);
  }
  return charset;
}

}  // namespace quill
