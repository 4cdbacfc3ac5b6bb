// Answers read as numbers: an optional sign, digits with an optional decimal point, blanks
// around allowed ("-3", " +2.50 ", ".5", "7."). Compared exactly, whatever their length.
#pragma once

#include <optional>
#include <string_view>

namespace quill::cli {

struct Decimal {
  bool negative = false;
  std::string_view whole;     // the digits before the point, without leading zeros
  std::string_view fraction;  // the digits after it, without trailing zeros
};

// The number that `bytes` spells, or nothing when it is not one. Blanks are the bytes the
// screens show as blanks (the space, 0x00, 0xFF).
std::optional<Decimal> readDecimal(std::string_view bytes);

// Below 0 when a < b, 0 when equal (-0 equals 0), above 0 when a > b.
int compare(const Decimal& a, const Decimal& b);

}  // namespace quill::cli
