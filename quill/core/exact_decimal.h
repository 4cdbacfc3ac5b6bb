// ExactDecimal: decimal numbers of any length for the figures of stats, added, subtracted,
// multiplied by a small number and divided with rounding, all digit by digit, so that what is
// printed is what a person works out on paper (0.1 + 0.2 is 0.3).
#pragma once

#include <string>
#include <vector>

#include "core/decimal.h"

namespace quill::cli {

class ExactDecimal {
 public:
  ExactDecimal() = default;  // 0
  explicit ExactDecimal(const Decimal& d);
  // units / 10^scale.
  static ExactDecimal scaled(__int128 units, int scale);

  ExactDecimal operator+(const ExactDecimal& other) const;
  ExactDecimal operator-(const ExactDecimal& other) const;
  ExactDecimal times(unsigned factor) const;
  // This divided by `divisor` (above 0), rounded half away from zero to `places` decimals (at
  // least as many as this has).
  ExactDecimal dividedBy(unsigned long long divisor, int places) const;
  int compare(const ExactDecimal& other) const;
  bool operator<(const ExactDecimal& other) const { return compare(other) < 0; }

  // The decimals after the point as written (without trailing zeros).
  int places() const;
  // As a person writes it: "-12.5", "0.3", "7"; no trailing zeros after the point, no "-0".
  std::string text() const;

 private:
  void trim();
  void rescale(int scale);  // to more decimals

  bool negative_ = false;
  std::vector<unsigned char> digits_;  // of the value times 10^scale_, least significant first
  int scale_ = 0;
};

}  // namespace quill::cli
