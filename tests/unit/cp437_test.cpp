// Code page 437: the glyph table both ways, ASCII stand-ins and UTF-8 output.
#include "model/cp437.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace quill::cp437 {
namespace {

bool isControl(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch < 0xA0); }

TEST(Cp437, EveryByteShowsAsAGlyphNeverAsAControl) {
  for (int b = 0; b < 256; ++b) {
    EXPECT_FALSE(isControl(glyph(static_cast<unsigned char>(b)))) << "byte " << b;
  }
}

// Ties showsBlank to the glyph table, so a change to one without the other fails here. By the
// other tests the blank bytes are 0x00, 0x20 and 0xFF.
TEST(Cp437, ShowsBlankForExactlyTheBytesWhoseGlyphIsTheBlank) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    EXPECT_EQ(showsBlank(byte), glyph(byte) == U' ') << "byte " << b;
  }
}

TEST(Cp437, KnownGlyphs) {
  const std::map<unsigned char, char32_t> known = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'}, {0x1B, U'\u2190'},
      {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'},
      {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xCD, U'\u2550'}, {0xDB, U'\u2588'},
      {0xDC, U'\u2584'}, {0xDF, U'\u2580'}, {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'}, {0xFF, U' '},
  };
  for (const auto& [byte, ch] : known) {
    EXPECT_EQ(glyph(byte), ch) << "byte " << static_cast<int>(byte);
  }
}

// Every glyph maps back to its own byte, except the two bytes that show as blanks: their glyph is
// the blank, which maps to 0x20.
TEST(Cp437, EveryGlyphMapsBackToItsByte) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const auto back = byteFor(glyph(byte));
    // Must be an ASSERT: reading *back from an empty optional is undefined.
    ASSERT_TRUE(back.has_value()) << "byte " << b;
    if (b == 0x00 || b == 0xFF) {
      EXPECT_EQ(*back, 0x20) << "byte " << b;
    } else {
      EXPECT_EQ(*back, byte) << "byte " << b;
    }
  }
}

TEST(Cp437, ReverseMapTakesOnlyCodePageCharacters) {
  EXPECT_EQ(byteFor(U' '), 0x20);
  EXPECT_EQ(byteFor(U'~'), 0x7E);
  EXPECT_EQ(byteFor(U'\u00A0'), 0xFF);  // the code page's no-break space
  EXPECT_EQ(byteFor(U'\u00E9'), 0x82);  // é
  // Control characters have no byte even where a byte of that value exists: 0x1B shows as U+2190,
  // so the arrow maps to it and the escape character does not.
  EXPECT_FALSE(byteFor(U'\0').has_value());
  EXPECT_FALSE(byteFor(U'\x1B').has_value());
  EXPECT_FALSE(byteFor(U'\x7F').has_value());
  EXPECT_FALSE(byteFor(U'\u0085').has_value());
  EXPECT_FALSE(byteFor(U'\u20AC').has_value());  // €
  EXPECT_FALSE(byteFor(U'\u00E3').has_value());  // ã
  EXPECT_FALSE(byteFor(U'\U0001F600').has_value());
}

TEST(Cp437, AsciiStandIns) {
  const std::map<unsigned char, char> standIns = {
      {'A', 'A'},  {' ', ' '},  {'~', '~'},  {0x00, ' '}, {0xFF, ' '}, {0xDB, '#'}, {0xDC, '#'},
      {0xDF, '#'}, {0xCD, '='}, {0x01, '?'}, {0x1B, '?'}, {0x7F, '?'}, {0x82, '?'}, {0xC4, '?'},
  };
  for (const auto& [byte, standIn] : standIns) {
    EXPECT_EQ(asciiStandIn(byte), standIn) << "byte " << static_cast<int>(byte);
  }
  for (int b = 0; b < 256; ++b) {
    const char c = asciiStandIn(static_cast<unsigned char>(b));
    EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "byte " << b;
  }
}

TEST(Cp437, Utf8Encoding) {
  const std::map<char32_t, std::string> encodings = {
      {U'A', "A"},
      {U'\u00E9', "\xC3\xA9"},
      {U'\u2588', "\xE2\x96\x88"},
      {U'\U0001F600', "\xF0\x9F\x98\x80"},
      {char32_t{0xD800}, "\xEF\xBF\xBD"},  // a surrogate is no character
  };
  for (const auto& [ch, bytes] : encodings) {
    std::string out;
    appendUtf8(out, ch);
    EXPECT_EQ(out, bytes) << "U+" << std::hex << static_cast<unsigned>(ch);
  }
}

TEST(Cp437, ToDisplay) {
  // The length 5 keeps the NUL in the middle; without it the string would stop after three bytes.
  const std::string bytes("A\xDB\x01\x00\xCD", 5);
  EXPECT_EQ(toDisplay(bytes), "A\u2588\u263A \u2550");
  EXPECT_EQ(toDisplay(bytes, false), "A#? =");
  EXPECT_EQ(toDisplay(""), "");
}

}  // namespace
}  // namespace quill::cp437
