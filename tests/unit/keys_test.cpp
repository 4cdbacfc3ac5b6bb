// The key decoder: control bytes, UTF-8, CSI, SS3 and Linux-console sequences, Alt, and the lone
// ESC settled by a quiet line.
#include "keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill {
namespace {

Key ch(char32_t c) { return Key::character(c); }
Key named(KeyName name, int number = 0) { return Key::named(name, number); }
Key fn(int n) { return Key::named(KeyName::Function, n); }
const Key kUnknown = Key::named(KeyName::Unknown);

// The keys that bursts of bytes give, with the line quiet (a timeout) after each burst.
std::vector<Key> decode(const std::vector<std::string>& bursts) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (const std::string& burst : bursts) {
    for (const char c : burst) {
      if (auto key = decoder.feed(static_cast<unsigned char>(c))) keys.push_back(*key);
    }
    if (auto key = decoder.timeout()) keys.push_back(*key);
    EXPECT_FALSE(decoder.pending());
  }
  return keys;
}

std::string describeAll(const std::vector<Key>& keys) {
  std::string text;
  for (const Key& key : keys) text += describe(key) + " ";
  return text;
}

struct KeyCase {
  const char* name;
  std::vector<std::string> bursts;
  std::vector<Key> keys;
};

class KeyCases : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyCases, Decode) {
  const KeyCase& c = GetParam();
  const std::vector<Key> keys = decode(c.bursts);
  EXPECT_EQ(keys, c.keys) << "got " << describeAll(keys) << "\nwant " << describeAll(c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyCases,
    testing::Values(
        KeyCase{"PrintableAscii", {"aZ ~,"}, {ch('a'), ch('Z'), ch(' '), ch('~'), ch(',')}},
        // A terminal sends CR for Enter; a CR LF pair is two Enters.
        KeyCase{"CrAndLfAreEnter", {"\r\n"}, {named(KeyName::Enter), named(KeyName::Enter)}},
        KeyCase{"BackspaceAndDelByteAreBackspace",
                {"\x08\x7f"},
                {named(KeyName::Backspace), named(KeyName::Backspace)}},
        KeyCase{"Tab", {"\t"}, {named(KeyName::Tab)}},
        KeyCase{"OtherControlBytes",
                {std::string("\x00\x01\x1c\x1f", 4)},
                {named(KeyName::Control, 0), named(KeyName::Control, 1),
                 named(KeyName::Control, 0x1c), named(KeyName::Control, 0x1f)}},
        KeyCase{"LoneEscThenTimeout", {"\x1b"}, {named(KeyName::Escape)}},
        KeyCase{"EscThenAKeyAfterTheDelay", {"\x1b", "x"}, {named(KeyName::Escape), ch('x')}},
        KeyCase{"EscAndAKeyTogetherAreAlt", {"\x1bx"}, {named(KeyName::Alt, 'x')}},
        KeyCase{"AltEnter", {"\x1b\r"}, {named(KeyName::Alt, '\r')}},
        KeyCase{"AltNonAsciiCharacter", {"\x1b\xC3\xA9"}, {named(KeyName::Alt, 0xE9)}},
        KeyCase{"EscEscIsEscapeThenAHeldEsc",
                {"\x1b\x1b"},
                {named(KeyName::Escape), named(KeyName::Escape)}},
        KeyCase{"EscBeforeAnArrow", {"\x1b\x1b[A"}, {named(KeyName::Escape), named(KeyName::Up)}},
        KeyCase{"CsiArrows",
                {"\x1b[A\x1b[B\x1b[C\x1b[D"},
                {named(KeyName::Up), named(KeyName::Down), named(KeyName::Right),
                 named(KeyName::Left)}},
        KeyCase{"Ss3Arrows",
                {"\x1bOA\x1bOB\x1bOC\x1bOD"},
                {named(KeyName::Up), named(KeyName::Down), named(KeyName::Right),
                 named(KeyName::Left)}},
        KeyCase{"ModifiedArrowIsTheArrow", {"\x1b[1;5C"}, {named(KeyName::Right)}},
        KeyCase{
            "HomeAndEnd",
            {"\x1b[H\x1b[F\x1bOH\x1bOF"},
            {named(KeyName::Home), named(KeyName::End), named(KeyName::Home), named(KeyName::End)}},
        KeyCase{"TildeKeys",
                {"\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~"},
                {named(KeyName::Home), named(KeyName::Insert), named(KeyName::Delete),
                 named(KeyName::End), named(KeyName::PageUp), named(KeyName::PageDown),
                 named(KeyName::Home), named(KeyName::End)}},
        KeyCase{"TildeFunctionKeys",
                {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~\x1b[3;5~"},
                {fn(1), fn(5), fn(6), fn(10), fn(11), fn(12), named(KeyName::Delete)}},
        KeyCase{"TildeCodesWithoutAKey",
                {"\x1b[16~\x1b[22~\x1b[25~\x1b[0~\x1b[~"},
                {kUnknown, kUnknown, kUnknown, kUnknown, kUnknown}},
        KeyCase{"Ss3FunctionKeys",
                {"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[1;2P"},
                {fn(1), fn(2), fn(3), fn(4), fn(1)}},
        KeyCase{"LinuxConsoleFunctionKeys", {"\x1b[[A\x1b[[B\x1b[[E"}, {fn(1), fn(2), fn(5)}},
        KeyCase{"UnknownSequencesAndTheKeyAfter",
                {"\x1b[Za\x1b[?1hb\x1b[200~c\x1bOxd\x1b[[Ze"},
                {kUnknown, ch('a'), kUnknown, ch('b'), kUnknown, ch('c'), kUnknown, ch('d'),
                 kUnknown, ch('e')}},
        KeyCase{"SequenceCutOffByTheQuietLine", {"\x1b[", "A"}, {kUnknown, ch('A')}},
        KeyCase{"ControlByteInsideASequence", {"\x1b[1\r"}, {named(KeyName::Enter)}},
        KeyCase{"Utf8Characters",
                {"\xC3\xA9\xE2\x96\x88\xE2\x98\xBA\xF0\x9F\x98\x80"},
                {ch(U'\u00E9'), ch(U'\u2588'), ch(U'\u263A'), ch(U'\U0001F600')}},
        KeyCase{"StrayAndForbiddenBytesAreUnknown",
                {"\x80\xBF\xC0\xC1\xF5\xFF"},
                {kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown}},
        KeyCase{"CutOffUtf8ByTheQuietLine", {"\xE2\x96", "x"}, {kUnknown, ch('x')}},
        KeyCase{"Utf8BrokenByAnAsciiByteKeepsTheByte", {"\xC3z"}, {ch('z')}},
        KeyCase{"Utf8BrokenByASequence", {"\xC3\x1b[A"}, {kUnknown, named(KeyName::Up)}},
        KeyCase{"OverlongAndSurrogateGiveNoCharacter",
                {"\xE0\x80\x80\xED\xA0\x80"},
                {kUnknown, kUnknown, kUnknown, kUnknown}}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(KeyDecoder, SequenceSplitAcrossTwoFeedsWithoutAQuietLine) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.feed(0x1b));
  EXPECT_TRUE(decoder.escPending());
  EXPECT_FALSE(decoder.feed('['));
  EXPECT_TRUE(decoder.escPending());
  EXPECT_EQ(decoder.feed('B'), named(KeyName::Down));
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoder, Utf8SplitAcrossTwoFeedsIsPendingButNoEsc) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.feed(0xE2));
  EXPECT_FALSE(decoder.feed(0x96));
  EXPECT_TRUE(decoder.pending());
  EXPECT_FALSE(decoder.escPending());
  EXPECT_EQ(decoder.feed(0x80), ch(U'\u2580'));
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoder, TimeoutWithNothingHeldGivesNothing) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.timeout());
  EXPECT_EQ(decoder.feed('a'), ch('a'));
  EXPECT_FALSE(decoder.timeout());
}

TEST(KeyDecoder, AFloodInsideOneSequenceGivesOneUnknownKey) {
  KeyDecoder decoder;
  decoder.feed(0x1b);
  decoder.feed('[');
  for (int i = 0; i < 100000; ++i)
    ASSERT_FALSE(decoder.feed(static_cast<unsigned char>('1' + i % 9)));
  EXPECT_TRUE(decoder.escPending());
  EXPECT_EQ(decoder.feed('A'), kUnknown);
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(decoder.feed('q'), ch('q'));
}

TEST(KeyDecoder, Describe) {
  EXPECT_EQ(describe(ch('a')), "'a'");
  EXPECT_EQ(describe(ch(U'\u00E9')), "'\xC3\xA9'");
  EXPECT_EQ(describe(named(KeyName::Enter)), "Enter");
  EXPECT_EQ(describe(fn(5)), "F5");
  EXPECT_EQ(describe(named(KeyName::Control, 1)), "Ctrl-A");
  EXPECT_EQ(describe(named(KeyName::Alt, 'x')), "Alt-'x'");
  EXPECT_EQ(describe(kUnknown), "Unknown");
}

}  // namespace
}  // namespace quill
