// Conditions on a record's answers, each one command-line argument, parsed once against the
// field names and then tested on the ten answers of each record; every command that picks
// records by their answers (find, remove --where, export --where) goes through Matcher.
//
//   FIELD=VALUE   the answer is VALUE, byte for byte      FIELD!=VALUE  it is not
//   FIELD~TEXT    it contains TEXT, ignoring case          FIELD^TEXT    it begins with TEXT
//   FIELD<N  <=  >  >=   it is a number and compares so    ~TEXT         any answer contains TEXT
//
// The argument splits at the first operator; FIELD is before it (a number 1 to 10 or a unique
// field name). Ignoring case is case_fold.h's; with `regex`, TEXT after ~ and ^ is an RE2
// pattern matched, ignoring case, against the answer's UTF-8 (the lossless table's).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/decimal.h"
#include "files/record_lines.h"
#include "model/record.h"

namespace re2 {
class RE2;
}

namespace quill::cli {

using Answers = std::array<std::string_view, kFieldCount>;

// The ten answers of `record` as the tests below take them (views of its strings).
inline Answers answersIn(const Record& record) {
  Answers answers{};
  for (std::size_t k = 0; k < kFieldCount; ++k) answers[k] = record[k];
  return answers;
}

enum class Test {
  Equal,
  NotEqual,
  Contains,
  BeginsWith,
  Less,
  LessOrEqual,
  Greater,
  GreaterOrEqual
};

class Condition {
 public:
  // Parses one condition. Throws Failure naming what is wrong; `valueWhat` names an exact
  // value in the message for a character code page 437 lacks.
  Condition(const FieldNames& names, const std::string& argument, bool regex,
            const std::string& valueWhat);

  // The field tested (0 for field 1), or -1 for any of the ten.
  int field() const { return field_; }
  Test test() const { return test_; }
  // The value of =, as bytes (of ~ and ^, folded).
  const std::string& value() const { return value_; }
  // ~TEXT that the raw bytes can be searched for ignoring bit 0x20 (see containsBlind).
  bool blind() const { return blind_; }
  bool holds(const Answers& answers) const;
  // The test on one answer, whichever field the condition names.
  bool holdsFor(std::string_view answer) const;

 private:
  bool containsFolded(std::string_view answer) const;
  // containsFolded for a text whose bytes only ASCII bytes fold to: found on the raw bytes,
  // 16 at a time, with only the places whose first two bytes match compared folded.
  bool containsBlind(std::string_view answer) const;
  bool anyContainsFolded(const Answers& answers) const;
  bool matchesPattern(std::string_view answer) const;

  int field_ = -1;
  Test test_ = Test::Equal;
  std::string value_;                        // =, != (bytes); ~, ^ (folded bytes)
  std::shared_ptr<const std::string> text_;  // what number_ points into
  Decimal number_;
  std::shared_ptr<const re2::RE2> pattern_;
  // ~PATTERN in every field, where a match in an answer is one in the record's bytes too.
  bool wholeRecordFirst_ = false;
  // ~TEXT of two bytes or more that only bytes equal to each ignoring bit 0x20 fold to.
  bool blind_ = false;
  mutable std::string folded_;  // scratch: an answer folded, or in UTF-8
};

class Matcher {
 public:
  // `any`: a record matches when one condition holds, else when all do. No conditions match
  // every record.
  Matcher(const FieldNames& names, const std::vector<std::string>& conditions, bool any, bool regex,
          const std::string& valueWhat);

  bool matches(const Answers& answers) const;
  // True when there are no conditions: every record matches.
  bool keepsAll() const { return conditions_.empty(); }
  // How many answers of a record the conditions read (fields 1 to this), for the reader.
  int fieldsRead() const { return fieldsRead_; }
  // When every match must have one answer equal to a value, or hold a text found case-blind on
  // the raw bytes: the lines that may be gone over unread, the others.
  std::optional<LinePass> passRule() const;
  // The one exact condition `FIELD=VALUE` the record must meet, if any.
  const Condition* requiredEqual() const;

 private:
  std::vector<Condition> conditions_;
  bool any_;
  int fieldsRead_ = 0;
  // With `any`, many FIELD=VALUE on one field as one look-up in a set of the values; the other
  // conditions (their places in conditions_) are tested one by one.
  struct ValueSet {
    int field = 0;
    std::shared_ptr<const std::vector<std::string>> storage;  // what the views are of
    std::unordered_set<std::string_view> values;
  };
  std::vector<ValueSet> sets_;
  std::vector<std::size_t> others_;
};

}  // namespace quill::cli
