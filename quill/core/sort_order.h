// The order of --sort: by the answers of the sort fields in turn, each ascending or descending,
// then by line. Two answers that are both numbers (decimal.h) compare by value; two that are not
// compare as text, byte by byte in code page 437 order of the folded bytes (case_fold.h: the
// characters as shown, case folded), a shorter text before a longer one it begins; a number
// comes before an answer that is not one, so that the order is a total one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/record.h"

namespace quill::cli {

struct SortField {
  int field = 0;  // 0 for field 1
  bool descending = false;
};

// The sort fields of --sort arguments, each FIELD or -FIELD (descending); `reverse` makes every
// one descending. Throws Failure for an unknown field or one named twice.
std::vector<SortField> parseSortFields(const FieldNames& names,
                                       const std::vector<std::string>& arguments, bool reverse);

// Below 0 when answer `a` sorts before `b`, 0 when they sort together, above 0 after; `aNumber`
// and `bNumber` say whether each is a number (isSortNumber), found once per answer.
int compareAnswers(std::string_view a, bool aNumber, std::string_view b, bool bNumber);

// Whether an answer sorts as a number.
bool isSortNumber(std::string_view answer);

}  // namespace quill::cli
