// The terminal's character set, as the C library has it for the locale the environment names:
// the glyphs go out and typed bytes come in in it.
#pragma once

#include <optional>
#include <string>

#include "model/cp437.h"

namespace quill {

struct LocaleCharset {
  std::string codeset;  // nl_langinfo(CODESET): "UTF-8", "ISO-8859-1", "ANSI_X3.4-1968"...
  bool utf8 = false;
  // An 8-bit set beyond ASCII, with its tables; nothing for UTF-8, ASCII or a set of several
  // bytes to a character (the glyphs then go out as ASCII stand-ins).
  std::optional<cp437::EightBitSet> eightBit;
};

// The character set of the locale that LC_ALL, LC_CTYPE or LANG names, as setlocale() loads it:
// a locale that is not installed is the C locale, whatever its name says. The program's own
// locale is left as it was (the C locale).
LocaleCharset localeCharset();

// The tables of an 8-bit character set, made with iconv: each code page 437 glyph that the set
// has, and each of its bytes 0xA0 to 0xFF as a character (0x80 to 0x9F, the C1 controls of
// ISO 8859, are never taken or sent). Nothing when iconv does not know the set.
std::optional<cp437::EightBitSet> eightBitSet(const std::string& codeset);

}  // namespace quill
