// The key decoder: control bytes, UTF-8, CSI, SS3 and Linux-console sequences, Alt, and the lone
// ESC settled by a quiet line.
#include "model/keys.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace quill {
namespace {

// In these shorthands a key is either a character or a name with a number. The number carries data
// only for some names: the n of Fn, the byte for Control, the character's code for Alt.
Key ch(char32_t c) { return Key::character(c); }
Key named(KeyName name, int number = 0) { return Key::named(name, number); }
Key fn(int n) { return Key::named(KeyName::Function, n); }
const Key kUnknown = Key::named(KeyName::Unknown);

using Time = KeyDecoder::Time;
using std::chrono::milliseconds;

// The keys that bursts of bytes give: the bytes of a burst come together, then the line is
// quiet for a second.
std::vector<Key> decode(const std::vector<std::string>& bursts) {
  // One decoder serves all bursts of a case, so bytes held at the end of one burst meet the quiet
  // second before the next burst arrives. A new call starts with nothing held.
  KeyDecoder decoder;
  std::vector<Key> keys;
  // Time is only a value handed to the decoder, so the quiet second costs no real waiting.
  Time now{};
  for (const std::string& burst : bursts) {
    for (const char c : burst) {
      // A plain char may be signed, and 0xC3 would then arrive as a negative number; the cast
      // keeps bytes above 0x7F in 128 to 255. One feed gives at most one key, so a second key that
      // a byte settles has to be fetched by the loop below.
      if (auto key = decoder.feed(static_cast<unsigned char>(c), now)) keys.push_back(*key);
    }
    // A second is far beyond the decoder's default delay of 50 ms, so whatever is still held must
    // be given up now, one key for each call.
    now += std::chrono::seconds(1);
    while (auto key = decoder.noByteBy(now)) keys.push_back(*key);
    // Bytes left over here would join the next burst and change its keys, so the check runs after
    // each burst and not just at the end.
    EXPECT_FALSE(decoder.pending());
  }
  return keys;
}

// Joins the descriptions with a space after each key; an empty list gives an empty string. It
// supplies the failure text for KeyCases, and KeyTimingTest compares these strings themselves.
std::string describeAll(const std::vector<Key>& keys) {
  std::string text;
  for (const Key& key : keys) text += describe(key) + " ";
  return text;
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// hold only letters and digits. Splitting bytes into two bursts puts a quiet second between them:
// "\x1bx" is Alt-x, but "\x1b", "x" is Escape and then x.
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

// The control-byte row gives its length, 4, because a leading NUL would otherwise end the string
// at once. Tilde codes have gaps: 15 is F5 and 17 is F6, so 16 is unknown. A modifier is dropped,
// as in 1;5C, which is plain Right. A control byte inside a sequence discards the sequence without
// an Unknown key, while an ESC inside a UTF-8 character does give one. In the last row E0 80 80
// would spell U+0000 in too many bytes and ED A0 80 the surrogate U+D800; the six bytes give four
// Unknown keys.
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
        KeyCase{"ShiftTabIsBackTab",
                {"\x1b[Z\x1b[1;2Z"},
                {named(KeyName::BackTab), named(KeyName::BackTab)}},
        KeyCase{
            "BracketedPasteMarks",
            {"\x1b[200~x\r\x1b[201~"},
            {named(KeyName::PasteBegin), ch('x'), named(KeyName::Enter), named(KeyName::PasteEnd)}},
        KeyCase{"LinuxConsoleFunctionKeys", {"\x1b[[A\x1b[[B\x1b[[E"}, {fn(1), fn(2), fn(5)}},
        KeyCase{"UnknownSequencesAndTheKeyAfter",
                {"\x1b[Ya\x1b[?1hb\x1b[299~c\x1bOxd\x1b[[Ze"},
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

// Bytes with the times they came (ms after the first), and the quiet checks between them.
struct TimedCase {
  const char* name;
  // Times count from the start of the case, not from the previous event, and must not go down. The
  // bytes of one event all arrive at the same moment.
  std::vector<std::pair<int, std::string>> events;  // time in ms; bytes, or "" for noByteBy
  std::vector<Key> keys;
};

class KeyTimingTest : public testing::TestWithParam<TimedCase> {};

// Replays the events against a simulated clock. After each one it also fetches the keys that are
// already due, so the outcome does not depend on a later event to flush them.
TEST_P(KeyTimingTest, GivesTheKeys) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (const auto& [ms, bytes] : GetParam().events) {
    const Time at = milliseconds(ms);
    if (bytes.empty()) {
      if (auto key = decoder.noByteBy(at)) keys.push_back(*key);
    }
    for (const char c : bytes) {
      if (auto key = decoder.feed(static_cast<unsigned char>(c), at)) keys.push_back(*key);
    }
    // A key that waits behind another is there at once.
    while (decoder.pending() && decoder.deadline() <= at) {
      auto key = decoder.noByteBy(at);
      // Without this way out, a decoder that stayed pending past its deadline but gave no key
      // would keep the loop running forever.
      if (!key) break;
      keys.push_back(*key);
    }
  }
  EXPECT_EQ(describeAll(keys), describeAll(GetParam().keys));
}

// The limit belongs to the quiet side: a byte at 49 ms still joins what is held, one at 50 ms
// comes too late. In the slow sequence the bytes come at 0, 49, 98 and 147 ms; each gap is 49 ms,
// so it holds together though the whole takes almost three times the delay. For the UTF-8
// character cut off at 50 ms, the late 0x80 is a stray byte by then, hence the second Unknown.
INSTANTIATE_TEST_SUITE_P(
    LoneEscWaits50Ms, KeyTimingTest,
    testing::Values(
        TimedCase{"NothingBy49MsKeepsWaiting", {{0, "\x1b"}, {49, ""}}, {}},
        TimedCase{"NothingBy50MsIsEsc", {{0, "\x1b"}, {50, ""}}, {named(KeyName::Escape)}},
        TimedCase{"NothingBy50MsAfterAQuietCheckAt49",
                  {{0, "\x1b"}, {49, ""}, {50, ""}},
                  {named(KeyName::Escape)}},
        TimedCase{"BracketAndLetterAt49MsJoinIt", {{0, "\x1b"}, {49, "[A"}}, {named(KeyName::Up)}},
        TimedCase{"BracketAt50MsIsEscThenABracket",
                  {{0, "\x1b"}, {50, "[A"}},
                  {named(KeyName::Escape), ch('['), ch('A')}},
        TimedCase{"LetterAt49MsIsAlt", {{0, "\x1b"}, {49, "x"}}, {named(KeyName::Alt, 'x')}},
        TimedCase{"LetterAt50MsIsEscThenTheLetter",
                  {{0, "\x1b"}, {50, "x"}},
                  {named(KeyName::Escape), ch('x')}},
        TimedCase{"EachByteOfASlowSequenceRestartsTheWait",
                  {{0, "\x1b"}, {49, "["}, {98, "1"}, {147, "~"}},
                  {named(KeyName::Home)}},
        TimedCase{"ASequenceCutOffFor50MsIsUnknown",
                  {{0, "\x1b[1"}, {50, ""}, {60, "~"}},
                  {kUnknown, ch('~')}},
        TimedCase{"AUtf8CharacterCutOffFor50MsIsUnknown",
                  {{0, "\xE2\x96"}, {50, "\x80"}},
                  {kUnknown, kUnknown}},
        TimedCase{"AUtf8CharacterAt49MsIsWhole", {{0, "\xE2\x96"}, {49, "\x80"}}, {ch(U'\u2580')}},
        TimedCase{"EscAfterEscAt50MsIsTwoEscs",
                  {{0, "\x1b"}, {50, "\x1b"}, {100, ""}},
                  {named(KeyName::Escape), named(KeyName::Escape)}},
        TimedCase{"NothingHeldGivesNothing", {{0, ""}, {10, "a"}, {100, ""}}, {ch('a')}}),
    [](const testing::TestParamInfo<TimedCase>& info) { return std::string(info.param.name); });

TEST(KeyDecoder, TheDeadlineIs50MsAfterTheLastHeldByte) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.pending());
  decoder.feed(0x1b, milliseconds(100));
  EXPECT_TRUE(decoder.escPending());
  // 100 + 50. The '[' that follows at 120 moves the deadline to 170, because the wait runs from
  // the newest held byte and not from the ESC.
  EXPECT_EQ(decoder.deadline(), milliseconds(150));
  decoder.feed('[', milliseconds(120));
  EXPECT_EQ(decoder.deadline(), milliseconds(170));
  // The final letter completes the sequence at once; no quiet time is needed, and nothing stays
  // held.
  EXPECT_EQ(decoder.feed('B', milliseconds(130)), named(KeyName::Down));
  EXPECT_FALSE(decoder.pending());
}

// A longer delay (ESCDELAY) holds an ESC that long: bytes 300 ms apart still make an arrow.
TEST(KeyDecoder, AnotherDelayHoldsTheEscThatLong) {
  KeyDecoder decoder(milliseconds(500));
  EXPECT_FALSE(decoder.feed(0x1b, milliseconds(0)));
  EXPECT_EQ(decoder.deadline(), milliseconds(500));
  // A check one millisecond short of the deadline must leave the ESC held, or the '[' that follows
  // would be a plain character.
  EXPECT_FALSE(decoder.noByteBy(milliseconds(499)));
  EXPECT_FALSE(decoder.feed('[', milliseconds(300)));
  // 600 is past the ESC's own deadline of 500. The arrow is whole only because the '[' at 300
  // started a new wait of 500 ms.
  EXPECT_EQ(decoder.feed('A', milliseconds(600)), named(KeyName::Up));
  EXPECT_FALSE(decoder.feed(0x1b, milliseconds(1000)));
  EXPECT_EQ(decoder.noByteBy(milliseconds(1500)), named(KeyName::Escape));
}

// The second argument is the fallback, returned for null, empty, negative, oversized or partly
// numeric text. Prefixes choose the base, so "0x10" is 16 and "010" is 8. A leading space is
// accepted, and "0" is a real value, not a missing one.
TEST(KeyDecoder, EscDelayIsReadAsNcursesReadsIt) {
  const struct {
    const char* value;
    long ms;
  } cases[] = {{nullptr, 50},  {"", 50},     {"25", 25}, {"0", 0},
               {"1000", 1000}, {"0x10", 16}, {"010", 8}, {"-1", 50},
               {"12ms", 50},   {" 5", 5},    {"x", 50},  {"99999999999", 50}};
  for (const auto& c : cases) {
    EXPECT_EQ(escDelayFrom(c.value, milliseconds(50)).count(), c.ms)
        << (c.value ? c.value : "null");
  }
}

// In an 8-bit character set a byte above 0x7F is one character of that set (here Latin-1's
// é and ß), never the lead of a UTF-8 sequence; one the set leaves empty is an unknown key.
TEST(KeyDecoder, BytesOfAnEightBitSetAreItsCharacters) {
  // Entry i stands for byte 0x80 + i, and a zero entry means the set has no character there. The
  // table is declared before the decoder that gets its address, so it outlives it.
  std::array<char32_t, 128> latin1{};
  // Fills entries 0x20 to 0x7F and leaves those of bytes 0x80 to 0x9F at zero, which is why 0x85
  // below is unknown.
  for (int b = 0xA0; b < 0x100; ++b) latin1[static_cast<std::size_t>(b - 0x80)] = char32_t(b);
  KeyDecoder decoder(KeyDecoder::kEscDelay, &latin1);
  EXPECT_EQ(decoder.feed(0xE9, Time{}), ch(U'\u00E9'));
  EXPECT_EQ(decoder.feed(0xC3, Time{}), ch(U'\u00C3')) << "no UTF-8 lead byte";
  EXPECT_EQ(decoder.feed(0xA9, Time{}), ch(U'\u00A9'));
  EXPECT_EQ(decoder.feed(0x85, Time{}), kUnknown);
  EXPECT_FALSE(decoder.feed(0x1b, Time{}));
  // The set also applies behind an ESC: the byte is looked up first and then becomes the Alt key's
  // number.
  EXPECT_EQ(decoder.feed(0xDF, Time{}), named(KeyName::Alt, 0xDF));
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoder, Utf8SplitAcrossTwoFeedsIsPendingButNoEsc) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.feed(0xE2, Time{}));
  EXPECT_FALSE(decoder.feed(0x96, Time{}));
  EXPECT_TRUE(decoder.pending());
  // Both states make pending() true; escPending() tells a held ESC or its sequence from half a
  // character.
  EXPECT_FALSE(decoder.escPending());
  EXPECT_EQ(decoder.feed(0x80, Time{}), ch(U'\u2580'));
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoder, AFloodInsideOneSequenceGivesOneUnknownKey) {
  KeyDecoder decoder;
  decoder.feed(0x1b, Time{});
  decoder.feed('[', Time{});
  // The bytes run through '1' to '9', all parameter digits, so the sequence never reaches a final
  // byte. ASSERT stops at the first failure instead of reporting up to 100000 of them.
  for (int i = 0; i < 100000; ++i)
    ASSERT_FALSE(decoder.feed(static_cast<unsigned char>('1' + i % 9), Time{}));
  EXPECT_TRUE(decoder.escPending());
  // The 'A' still ends the sequence, but after such a flood it is no longer taken for Up. The 'q'
  // after it shows that decoding starts afresh.
  EXPECT_EQ(decoder.feed('A', Time{}), kUnknown);
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(decoder.feed('q', Time{}), ch('q'));
}

// Control bytes are shown by the letter 64 above them: 1 + 64 is 65, 'A'.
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
