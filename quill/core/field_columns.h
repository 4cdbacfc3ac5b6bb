// Finding the field that a header's column or a JSON key names: by the field's name as export
// writes it, or its JSON key ("FIELD n" for an empty or repeated name), ignoring the case of
// Latin, Greek and Cyrillic letters and blanks around.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/record.h"

namespace quill::cli {

// `name` without blanks around and with its letters in lower case, for comparing names.
std::string foldedName(std::string_view utf8);

class FieldColumns {
 public:
  explicit FieldColumns(const FieldNames& names);

  struct Match {
    std::optional<std::size_t> field;
    std::vector<std::size_t> candidates;  // more than one when the name could be several fields
  };
  // The field a column (or key) at `position` of this name names. An exact name wins over one
  // equal only when folded, then the field at the same position; an empty name names only the
  // field at its position whose name is empty.
  Match match(std::string_view name, std::size_t position) const;

  // True when the values of `row` are the names of the first fields in field order (case and
  // blanks aside), not all empty: a header, as export writes it or cut short.
  bool isHeader(const std::vector<std::string>& row) const;

  // The field names as export writes them, for messages: NAME|KIND|... (as JSON keys with
  // `keys`), as the screens show them.
  std::string listed(bool keys) const;

 private:
  std::array<std::string, kFieldCount> header_;
  std::array<std::string, kFieldCount> keys_;
  std::array<std::string, kFieldCount> foldedHeader_;
  std::array<std::string, kFieldCount> foldedKeys_;
};

// A name read from the input as a message shows it: control characters as '?', and cut after
// 60 characters.
std::string shownInputName(const std::string& name);

}  // namespace quill::cli
