// Reading and comparing decimal numbers digit by digit.
#include "core/decimal.h"

#include "model/cp437.h"

namespace quill::cli {
namespace {

// Reads an answer's bytes as a sign, whole digits and fraction digits, and orders two such numbers
// without turning them into a machine type, so long ones lose no precision. The comparisons rest
// on the zeros readDecimal strips: compareWhole takes the longer string as the larger number, and
// compareFraction compares as text. The digits stay views into the caller's bytes, which must
// outlive the Decimal.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Compares two digit strings of no leading zeros as whole numbers.
int compareWhole(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Compares two fractions of no trailing zeros.
int compareFraction(std::string_view a, std::string_view b) {
  const int c = a.compare(b);  // "5" < "51": a shorter prefix is the smaller fraction
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

std::optional<Decimal> readDecimal(std::string_view bytes) {
  std::size_t begin = 0;
  std::size_t end = bytes.size();
  while (begin < end && cp437::showsBlank(static_cast<unsigned char>(bytes[begin]))) ++begin;
  while (end > begin && cp437::showsBlank(static_cast<unsigned char>(bytes[end - 1]))) --end;
  std::string_view text = bytes.substr(begin, end - begin);
  Decimal d;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    d.negative = text[0] == '-';
    text.remove_prefix(1);
  }
  std::size_t i = 0;
  while (i < text.size() && isDigit(text[i])) ++i;
  std::string_view whole = text.substr(0, i);
  std::string_view fraction;
  if (i < text.size() && text[i] == '.') {
    const std::size_t from = ++i;
    while (i < text.size() && isDigit(text[i])) ++i;
    fraction = text.substr(from, i - from);
  }
  // Text left over, as in "1e5" or "1 2", stops i short of the end, and a lone sign or point has
  // no digits; "7." and ".5" pass.
  if (i != text.size() || (whole.empty() && fraction.empty())) return std::nullopt;
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  d.whole = whole;
  d.fraction = fraction;
  if (whole.empty() && fraction.empty()) d.negative = false;  // -0 is 0
  return d;
}

int compare(const Decimal& a, const Decimal& b) {
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  int c = compareWhole(a.whole, b.whole);
  if (c == 0) c = compareFraction(a.fraction, b.fraction);
  // Below zero the larger magnitude is the smaller number: -3 against -2 has c = 1 and returns -1.
  return a.negative ? -c : c;
}

}  // namespace quill::cli
