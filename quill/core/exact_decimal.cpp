// ExactDecimal's arithmetic on digits.
#include "core/exact_decimal.h"

#include <algorithm>

namespace quill::cli {
namespace {

using Digits = std::vector<unsigned char>;

// Neither number may have leading zeros (zeros at the back of the vector), since more digits
// counts as larger. The walk starts at the back, where the most significant digit is.
int compareMagnitude(const Digits& a, const Digits& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

Digits addMagnitude(const Digits& a, const Digits& b) {
  Digits out;
  out.reserve(std::max(a.size(), b.size()) + 1);
  int carry = 0;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const int sum = (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0) + carry;
    out.push_back(static_cast<unsigned char>(sum % 10));
    carry = sum / 10;
  }
  if (carry != 0) out.push_back(static_cast<unsigned char>(carry));
  return out;
}

// a - b for a >= b.
Digits subtractMagnitude(const Digits& a, const Digits& b) {
  Digits out;
  out.reserve(a.size());
  int borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    int d = a[i] - (i < b.size() ? b[i] : 0) - borrow;
    // For 12 - 5 the ones give 2 - 5 = -3, stored as 7 with a borrow, and the tens give 1 - 0 - 1
    // = 0. That leading zero stays for the caller's trim().
    borrow = d < 0 ? 1 : 0;
    out.push_back(static_cast<unsigned char>(d + 10 * borrow));
  }
  return out;
}

}  // namespace

// The fraction goes in first because the least significant digit leads: "12.5" becomes 5, 2, 1
// with scale 1. ".05" becomes 5, 0 with scale 2, and trim() leaves just the 5.
ExactDecimal::ExactDecimal(const Decimal& d) : negative_(d.negative) {
  scale_ = static_cast<int>(d.fraction.size());
  for (std::size_t i = d.fraction.size(); i-- > 0;) {
    digits_.push_back(static_cast<unsigned char>(d.fraction[i] - '0'));
  }
  for (std::size_t i = d.whole.size(); i-- > 0;) {
    digits_.push_back(static_cast<unsigned char>(d.whole[i] - '0'));
  }
  trim();
}

ExactDecimal ExactDecimal::scaled(__int128 units, int scale) {
  ExactDecimal out;
  out.negative_ = units < 0;
  // Negating as unsigned also works for the lowest __int128, where -units would overflow.
  unsigned __int128 magnitude =
      units < 0 ? static_cast<unsigned __int128>(0) - static_cast<unsigned __int128>(units)
                : static_cast<unsigned __int128>(units);
  while (magnitude != 0) {
    out.digits_.push_back(static_cast<unsigned char>(magnitude % 10));
    magnitude /= 10;
  }
  out.scale_ = scale;
  out.trim();
  return out;
}

// Keeps the form the other methods count on: no zeros at the back, and zero as an empty,
// non-negative list. The scale stays as it is.
void ExactDecimal::trim() {
  while (!digits_.empty() && digits_.back() == 0) digits_.pop_back();
  if (digits_.empty()) negative_ = false;
}

void ExactDecimal::rescale(int scale) {
  if (scale <= scale_) return;
  // Zero must stay an empty list, so it takes only the new scale; padding digits would make it
  // look longer than other numbers.
  if (!digits_.empty())
    digits_.insert(digits_.begin(), static_cast<std::size_t>(scale - scale_), 0);
  scale_ = scale;
}

// Both copies are brought to one scale so that equal indexes have equal weight. With unlike signs
// the smaller magnitude is taken from the larger, whose sign wins: 1.5 + -2 becomes 15 and 20 at
// scale 1, giving -5, or -0.5.
ExactDecimal ExactDecimal::operator+(const ExactDecimal& other) const {
  ExactDecimal a = *this;
  ExactDecimal b = other;
  const int scale = std::max(a.scale_, b.scale_);
  a.rescale(scale);
  b.rescale(scale);
  ExactDecimal out;
  out.scale_ = scale;
  if (a.negative_ == b.negative_) {
    out.digits_ = addMagnitude(a.digits_, b.digits_);
    out.negative_ = a.negative_;
  } else if (compareMagnitude(a.digits_, b.digits_) >= 0) {
    out.digits_ = subtractMagnitude(a.digits_, b.digits_);
    out.negative_ = a.negative_;
  } else {
    out.digits_ = subtractMagnitude(b.digits_, a.digits_);
    out.negative_ = b.negative_;
  }
  out.trim();
  return out;
}

ExactDecimal ExactDecimal::operator-(const ExactDecimal& other) const {
  ExactDecimal negated = other;
  // Zero keeps its plus sign, since compare() settles unlike signs before it looks at digits.
  if (!negated.digits_.empty()) negated.negative_ = !negated.negative_;
  return *this + negated;
}

ExactDecimal ExactDecimal::times(unsigned factor) const {
  ExactDecimal out;
  out.scale_ = scale_;
  out.negative_ = negative_;
  unsigned long long carry = 0;
  for (const unsigned char d : digits_) {
    const unsigned long long product = static_cast<unsigned long long>(d) * factor + carry;
    out.digits_.push_back(static_cast<unsigned char>(product % 10));
    carry = product / 10;
  }
  // The last carry can have several digits: 5 times 25 is 125, which stores 5 and leaves 12 to be
  // split here.
  while (carry != 0) {
    out.digits_.push_back(static_cast<unsigned char>(carry % 10));
    carry /= 10;
  }
  out.trim();
  return out;
}

ExactDecimal ExactDecimal::dividedBy(unsigned long long divisor, int places) const {
  ExactDecimal value = *this;
  // The digits appended here become the decimals of the quotient. Fewer places than the value
  // already has cut nothing off.
  value.rescale(std::max(places, scale_));
  ExactDecimal out;
  out.scale_ = value.scale_;
  out.negative_ = value.negative_;
  out.digits_.assign(value.digits_.size(), 0);
  // Long division from the top digit down. The remainder can be nearly as large as the 64-bit
  // divisor, so ten times it needs the wider type. 1 / 8 to 2 places divides 100: quotient 012,
  // remainder 4, and 4 * 2 >= 8 rounds it up to 0.13.
  unsigned __int128 remainder = 0;
  for (std::size_t i = value.digits_.size(); i-- > 0;) {
    remainder = remainder * 10 + value.digits_[i];
    out.digits_[i] = static_cast<unsigned char>(remainder / divisor);
    remainder %= divisor;
  }
  if (remainder * 2 >= divisor) {
    std::size_t i = 0;
    // Rounding up carries through nines: 1.99 / 2 gives 099 with remainder 1, which becomes 100,
    // so 1.
    for (; i < out.digits_.size() && out.digits_[i] == 9; ++i) out.digits_[i] = 0;
    if (i == out.digits_.size()) out.digits_.push_back(0);
    ++out.digits_[i];
  }
  out.trim();
  return out;
}

int ExactDecimal::compare(const ExactDecimal& other) const {
  if (negative_ != other.negative_) return negative_ ? -1 : 1;
  ExactDecimal a = *this;
  ExactDecimal b = other;
  const int scale = std::max(a.scale_, b.scale_);
  a.rescale(scale);
  b.rescale(scale);
  const int c = compareMagnitude(a.digits_, b.digits_);
  return negative_ ? -c : c;
}

int ExactDecimal::places() const {
  int places = scale_;
  // Trailing zeros sit at the front of the list: 0.50 is held as 0, 5 with scale 2 and has 1
  // place.
  for (std::size_t i = 0; i < digits_.size() && places > 0 && digits_[i] == 0; ++i) --places;
  return digits_.empty() ? 0 : places;
}

std::string ExactDecimal::text() const {
  if (digits_.empty()) return "0";
  const int places = this->places();
  const std::size_t cut = static_cast<std::size_t>(scale_ - places);  // trailing zeros
  std::string out = negative_ ? "-" : "";
  const std::size_t fractionEnd = static_cast<std::size_t>(scale_);
  if (digits_.size() <= fractionEnd) {
    out += '0';
  } else {
    for (std::size_t i = digits_.size(); i-- > fractionEnd;)
      out += static_cast<char>('0' + digits_[i]);
  }
  if (places > 0) {
    out += '.';
    for (std::size_t i = fractionEnd; i-- > cut;) {
      // Zeros right after the point were trimmed away and are put back here: 0.05 holds only the 5
      // at scale 2, so index 1 prints 0 and index 0 prints 5.
      out += static_cast<char>('0' + (i < digits_.size() ? digits_[i] : 0));
    }
  }
  return out;
}

}  // namespace quill::cli
