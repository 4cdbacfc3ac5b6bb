// Comparing answers for --sort.
#include "core/sort_order.h"

#include <algorithm>

#include "core/case_fold.h"
#include "core/decimal.h"
#include "core/failure.h"
#include "core/fields.h"

namespace quill::cli {

// A leading '-' is always taken as the sign for descending and cut off before the name is looked
// up. With `reverse` every field is descending, signed or not.
std::vector<SortField> parseSortFields(const FieldNames& names,
                                       const std::vector<std::string>& arguments, bool reverse) {
  std::vector<SortField> fields;
  for (const std::string& argument : arguments) {
    SortField f;
    std::string name = argument;
    if (!name.empty() && name[0] == '-') {
      f.descending = true;
      name.erase(0, 1);
    }
    f.field = resolveField(names, name);
    f.descending = f.descending || reverse;
    for (const SortField& earlier : fields) {
      // Compares the resolved fields, so two spellings of one field are caught as well.
      if (earlier.field == f.field) {
        throw Failure("--sort names field " + std::to_string(f.field + 1) + " twice");
      }
    }
    fields.push_back(f);
  }
  return fields;
}

bool isSortNumber(std::string_view answer) { return readDecimal(answer).has_value(); }

// The flags must be what isSortNumber() gives for the same answers, as the decimals are used
// without a check. Numbers come before text; two numbers go by value, so 9 is before 10.
int compareAnswers(std::string_view a, bool aNumber, std::string_view b, bool bNumber) {
  if (aNumber && bNumber) return compare(*readDecimal(a), *readDecimal(b));
  if (aNumber != bNumber) return aNumber ? -1 : 1;
  const auto& folded = fold::table();
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = folded[static_cast<unsigned char>(a[i])];
    const unsigned char y = folded[static_cast<unsigned char>(b[i])];
    if (x != y) return x < y ? -1 : 1;
  }
  // When one folded text begins the other, the shorter comes first: AB before ABC.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

}  // namespace quill::cli
