// Parsing a condition, and testing it on answers.
#include "core/condition.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <re2/re2.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/case_fold.h"
#include "core/failure.h"
#include "core/fields.h"
#include "core/lossless.h"

namespace quill::cli {
namespace {

constexpr const char* kForms =
    "FIELD=VALUE, FIELD!=VALUE, FIELD~TEXT, FIELD^TEXT, FIELD<N, FIELD<=N, FIELD>N, FIELD>=N "
    "or ~TEXT";

// The longest pattern --regex takes, in bytes: far more than any typed one, and a bound on what
// its compiled form can take.
constexpr std::size_t kLongestPattern = 64 << 10;

// The longest answer that ~ compares in place; a longer one is folded first and searched.
constexpr std::size_t kShortAnswer = 256;

// The most of an argument that goes into a message.
constexpr std::size_t kShownMost = 60;

std::string shownPart(const std::string& text) {
  if (text.size() <= kShownMost) return shownName(text);
  return shownName(text.substr(0, kShownMost)) + "... (" + std::to_string(text.size()) + " bytes)";
}

struct Split {
  std::size_t at = std::string::npos;  // where the operator begins
  std::size_t length = 0;
  Test test = Test::Equal;
};

// The first operator of the argument.
Split splitAtOperator(const std::string& argument) {
  for (std::size_t i = 0; i < argument.size(); ++i) {
    const char c = argument[i];
    const bool eqNext = i + 1 < argument.size() && argument[i + 1] == '=';
    switch (c) {
      case '=':
        return {i, 1, Test::Equal};
      case '~':
        return {i, 1, Test::Contains};
      case '^':
        return {i, 1, Test::BeginsWith};
      case '<':
        return eqNext ? Split{i, 2, Test::LessOrEqual} : Split{i, 1, Test::Less};
      case '>':
        return eqNext ? Split{i, 2, Test::GreaterOrEqual} : Split{i, 1, Test::Greater};
      case '!':
        if (eqNext) return {i, 2, Test::NotEqual};
        break;
      default:
        break;
    }
  }
  return {};
}

// The character (1-based) of the UTF-8 text at byte `offset`.
long long characterAt(const std::string& text, std::size_t offset) {
  long long n = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// The '(' that no ')' closes (the last one), or with `stray` the first ')' that closes no '(':
// the places RE2's errors for parentheses mean, which it names only by the whole pattern.
// Escapes and bracketed classes hold no parenthesis.
std::size_t unmatchedParenthesis(const std::string& pattern, bool stray) {
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      ++i;
    } else if (c == '[') {
      std::size_t j = i + 1;
      if (j < pattern.size() && pattern[j] == '^') ++j;
      if (j < pattern.size() && pattern[j] == ']') ++j;  // a ']' first is itself
      for (; j < pattern.size() && pattern[j] != ']'; ++j) {
        if (pattern[j] == '\\') {
          ++j;
        } else if (pattern.compare(j, 2, "[:") == 0) {
          const std::size_t close = pattern.find(":]", j + 2);
          if (close != std::string::npos) j = close + 1;
        }
      }
      i = j;
    } else if (c == '(') {
      open.push_back(i);
    } else if (c == ')') {
      if (open.empty()) return stray ? i : std::string::npos;
      open.pop_back();
    }
  }
  return stray || open.empty() ? std::string::npos : open.back();
}

// The byte of the pattern where RE2 found it wrong, or npos.
std::size_t errorOffset(const re2::RE2& re, const std::string& pattern) {
  switch (re.error_code()) {
    case re2::RE2::ErrorMissingParen:
      return unmatchedParenthesis(pattern, false);
    case re2::RE2::ErrorUnexpectedParen:
      return unmatchedParenthesis(pattern, true);
    case re2::RE2::ErrorTrailingBackslash:
      return pattern.empty() ? std::string::npos : pattern.size() - 1;
    default: {
      const std::string& fragment = re.error_arg();
      return fragment.empty() ? std::string::npos : pattern.find(fragment);
    }
  }
}

std::shared_ptr<const re2::RE2> compilePattern(const std::string& pattern,
                                               const std::string& argument) {
  if (pattern.size() > kLongestPattern) {
    throw Failure("the pattern in \"" + shownPart(argument) + "\" is " +
                  std::to_string(pattern.size()) + " bytes, more than the " +
                  std::to_string(kLongestPattern) + " a pattern may be");
  }
  re2::RE2::Options options;
  options.set_case_sensitive(false);
  options.set_log_errors(false);
  options.set_max_mem(int64_t{64} << 20);
  auto re = std::make_shared<const re2::RE2>(pattern, options);
  if (re->ok()) return re;
  std::string where;
  if (const std::size_t at = errorOffset(*re, pattern); at != std::string::npos) {
    // The fragment RE2 names, or from the place on when it names the whole pattern.
    std::string shown = re->error_arg();
    if (shown.empty() || pattern.compare(at, shown.size(), shown) != 0) shown = pattern.substr(at);
    where = " at character " + std::to_string(characterAt(pattern, at)) + " of the pattern (\"" +
            shownPart(shown) + "\")";
  }
  std::string reason = re->error();
  if (const std::size_t colon = reason.find(": "); colon != std::string::npos) {
    reason = reason.substr(0, colon);  // the fragment is shown above
  }
  throw Failure("the pattern in \"" + shownPart(argument) + "\" is wrong" + where + ": " +
                shownName(reason));
}

// Whether a match of the pattern in part of a text is a match in the whole text as well: true
// when it holds no assertion that looks at what is around the match (^, $, \A, \z, \b, \B; a
// ^ that begins a class aside).
bool matchesInAnyContext(const std::string& pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '$' || (c == '^' && (i == 0 || pattern[i - 1] != '['))) return false;
    if (c == '\\' && i + 1 < pattern.size()) {
      const char next = pattern[++i];
      if (next == 'A' || next == 'z' || next == 'b' || next == 'B') return false;
    }
  }
  return true;
}

// The bytes of the record that the answers were read from, when they lie in it as a reader
// gives them (one after the other, a comma between each two).
std::optional<std::string_view> recordBytes(const Answers& answers) {
  for (std::size_t i = 0; i + 1 < answers.size(); ++i) {
    if (answers[i + 1].data() != answers[i].data() + answers[i].size() + 1) return std::nullopt;
  }
  const char* begin = answers.front().data();
  return std::string_view(
      begin, static_cast<std::size_t>(answers.back().data() - begin) + answers.back().size());
}

bool isPlainAscii(std::string_view bytes) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F) return false;
  }
  return true;
}

// resolveField, with a hint when the argument may have meant a name that holds an operator.
int resolveField(const FieldNames& names, const std::string& fieldPart,
                 const std::string& argument) {
  try {
    return cli::resolveField(names, fieldPart);
  } catch (const Failure& e) {
    for (int i = 0; i < kFieldCount; ++i) {
      const std::string name = lossless::toUtf8(names[static_cast<std::size_t>(i)]);
      if (name.size() > fieldPart.size() && argument.compare(0, name.size(), name) == 0 &&
          splitAtOperator(name).at != std::string::npos) {
        throw Failure(std::string(e.what()) + " (field " + std::to_string(i + 1) + ", \"" +
                      shownName(name) + "\", holds an operator: name it by its number, as in " +
                      std::to_string(i + 1) + argument.substr(name.size()) + ")");
      }
    }
    throw;
  }
}

}  // namespace

Condition::Condition(const FieldNames& names, const std::string& argument, bool regex,
                     const std::string& valueWhat) {
  const Split split = splitAtOperator(argument);
  if (split.at == std::string::npos) {
    throw Failure("\"" + shownPart(argument) + "\" is not a condition: " + kForms);
  }
  test_ = split.test;
  const std::string fieldPart = argument.substr(0, split.at);
  const std::string rest = argument.substr(split.at + split.length);
  if (fieldPart.empty()) {
    if (test_ != Test::Contains) {
      throw Failure("the condition \"" + shownPart(argument) +
                    "\" names no field before its operator (only ~TEXT looks in every field)");
    }
    field_ = -1;
  } else {
    field_ = resolveField(names, fieldPart, argument);
  }
  const std::string what = field_ < 0 ? "the text of \"" + shownPart(argument) + "\""
                                      : valueWhat + " in field " + std::to_string(field_ + 1);
  switch (test_) {
    case Test::Equal:
    case Test::NotEqual:
      if (const auto refusal = lossless::appendBytes(value_, rest)) {
        throw Failure(valueWhat + ": character " + std::to_string(refusal->character) + ": " +
                      refusal->reason);
      }
      break;
    case Test::Contains:
    case Test::BeginsWith:
      if (regex) {
        pattern_ = compilePattern(rest, argument);
        wholeRecordFirst_ = field_ < 0 && test_ == Test::Contains && matchesInAnyContext(rest);
      } else if (const auto refusal = fold::appendFolded(value_, rest)) {
        throw Failure(what + ": character " + std::to_string(refusal->character) + ": " +
                      refusal->reason);
      } else if (test_ == Test::Contains && value_.size() >= 2) {
        // Where every byte that folds to one of the text's is that byte in either case (no
        // accented letter of the code page folds to an ASCII one, but the blanks do), the raw
        // bytes can be searched ignoring bit 0x20.
        const auto& folded = fold::table();
        blind_ = true;
        for (int b = 0; b < 256; ++b) {
          const unsigned char f = folded[static_cast<std::size_t>(b)];
          if (value_.find(static_cast<char>(f)) != std::string::npos && (b | 0x20) != (f | 0x20)) {
            blind_ = false;
          }
        }
      }
      break;
    default: {
      // As the table's bytes, so that the blanks an answer's number may have around it (the
      // no-break space is 0xFF) are blanks here too.
      std::string bytes;
      if (lossless::appendBytes(bytes, rest)) bytes = rest;
      text_ = std::make_shared<const std::string>(std::move(bytes));
      const auto number = readDecimal(*text_);
      if (!number) {
        throw Failure("\"" + shownPart(rest) + "\" in \"" + shownPart(argument) +
                      "\" is not a number (an optional sign, digits, an optional decimal point)");
      }
      number_ = *number;
      break;
    }
  }
}

bool Condition::containsBlind(std::string_view answer) const {
  const std::size_t n = value_.size();
  const auto& folded = fold::table();
  const auto* a = reinterpret_cast<const unsigned char*>(answer.data());
  const auto* v = reinterpret_cast<const unsigned char*>(value_.data());
  const std::size_t last = answer.size() - n;  // the last place the text can begin
  const auto matchesAt = [&](std::size_t i) {
    for (std::size_t j = 0; j < n; ++j) {
      if (folded[a[i + j]] != v[j]) return false;
    }
    return true;
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i caseBit = _mm_set1_epi8(0x20);
  const __m128i first = _mm_set1_epi8(static_cast<char>(v[0] | 0x20));
  const __m128i second = _mm_set1_epi8(static_cast<char>(v[1] | 0x20));
  // Blocks of 16 places, each block's bytes and the ones after them within the answer.
  for (; i + 16 <= last + 1 && i + 17 <= answer.size(); i += 16) {
    const __m128i here =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)), caseBit);
    const __m128i next =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + 1)), caseBit);
    auto bits = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(here, first), _mm_cmpeq_epi8(next, second))));
    for (; bits != 0; bits &= bits - 1) {
      if (matchesAt(i + static_cast<std::size_t>(std::countr_zero(bits)))) return true;
    }
  }
#endif
  for (; i <= last; ++i) {
    if ((a[i] | 0x20) == (v[0] | 0x20) && matchesAt(i)) return true;
  }
  return false;
}

bool Condition::containsFolded(std::string_view answer) const {
  const std::size_t n = value_.size();
  if (n == 0) return true;
  if (answer.size() < n) return false;
  if (blind_) return containsBlind(answer);
  if (answer.size() > kShortAnswer) {
    // memmem's time is linear in the answer, whatever the text.
    folded_.clear();
    fold::appendFoldedBytes(folded_, answer);
    return ::memmem(folded_.data(), folded_.size(), value_.data(), n) != nullptr;
  }
  // A short answer compared in place, at each byte that folds to the text's first.
  const auto& folded = fold::table();
  const auto* a = reinterpret_cast<const unsigned char*>(answer.data());
  const auto* v = reinterpret_cast<const unsigned char*>(value_.data());
  const std::size_t last = answer.size() - n;
  for (std::size_t i = 0; i <= last; ++i) {
    if (folded[a[i]] != v[0]) continue;
    std::size_t j = 1;
    while (j < n && folded[a[i + j]] == v[j]) ++j;
    if (j == n) return true;
  }
  return false;
}

bool Condition::anyContainsFolded(const Answers& answers) const {
  // No answer holds a comma, so where the text has none, a place it is found in the record's
  // bytes is within one answer.
  const auto line = recordBytes(answers);
  if (line && value_.find(',') == std::string::npos) return containsFolded(*line);
  return std::any_of(answers.begin(), answers.end(),
                     [this](std::string_view answer) { return containsFolded(answer); });
}

bool Condition::matchesPattern(std::string_view answer) const {
  if (!isPlainAscii(answer)) {
    folded_.clear();
    lossless::appendUtf8(folded_, answer);
    answer = folded_;
  }
  // ^ anchors the match at the answer's start; the pattern itself is never rewritten, so that
  // no part of it can undo the anchor.
  const auto anchor = test_ == Test::BeginsWith ? re2::RE2::ANCHOR_START : re2::RE2::UNANCHORED;
  // RE2 takes its own string piece, which newer RE2 does not make from a std::string_view.
  const re2::StringPiece text(answer.data(), answer.size());
  return pattern_->Match(text, 0, text.size(), anchor, nullptr, 0);
}

bool Condition::holdsFor(std::string_view answer) const {
  switch (test_) {
    case Test::Equal:
      return answer == value_;
    case Test::NotEqual:
      return answer != value_;
    case Test::Contains:
      return pattern_ ? matchesPattern(answer) : containsFolded(answer);
    case Test::BeginsWith: {
      if (pattern_) return matchesPattern(answer);
      if (answer.size() < value_.size()) return false;
      const auto& folded = fold::table();
      for (std::size_t i = 0; i < value_.size(); ++i) {
        if (folded[static_cast<unsigned char>(answer[i])] != static_cast<unsigned char>(value_[i]))
          return false;
      }
      return true;
    }
    default:
      break;
  }
  const auto number = readDecimal(answer);
  if (!number) return false;
  const int c = compare(*number, number_);
  switch (test_) {
    case Test::Less:
      return c < 0;
    case Test::LessOrEqual:
      return c <= 0;
    case Test::Greater:
      return c > 0;
    default:
      return c >= 0;
  }
}

bool Condition::holds(const Answers& answers) const {
  if (field_ >= 0) return holdsFor(answers[static_cast<std::size_t>(field_)]);
  if (test_ == Test::Contains && !pattern_) return anyContainsFolded(answers);
  if (wholeRecordFirst_) {
    // Most records hold no match anywhere: one search of the whole record says so.
    if (const auto line = recordBytes(answers); line && !matchesPattern(*line)) return false;
  }
  return std::any_of(answers.begin(), answers.end(),
                     [this](std::string_view answer) { return holdsFor(answer); });
}

Matcher::Matcher(const FieldNames& names, const std::vector<std::string>& conditions, bool any,
                 bool regex, const std::string& valueWhat)
    : any_(any) {
  conditions_.reserve(conditions.size());
  for (const std::string& c : conditions) {
    conditions_.emplace_back(names, c, regex, valueWhat);
    const int field = conditions_.back().field();
    fieldsRead_ = std::max(fieldsRead_, field < 0 ? kFieldCount : field + 1);
  }
  if (!any_) return;
  // Four or more values of one field are a set.
  constexpr std::size_t kSetFrom = 4;
  std::array<std::vector<std::size_t>, kFieldCount> equals;
  for (std::size_t i = 0; i < conditions_.size(); ++i) {
    const Condition& c = conditions_[i];
    if (c.test() == Test::Equal && c.field() >= 0) {
      equals[static_cast<std::size_t>(c.field())].push_back(i);
    }
  }
  std::vector<bool> inSet(conditions_.size(), false);
  for (std::size_t field = 0; field < kFieldCount; ++field) {
    if (equals[field].size() < kSetFrom) continue;
    auto storage = std::make_shared<std::vector<std::string>>();
    for (const std::size_t i : equals[field]) {
      storage->push_back(conditions_[i].value());
      inSet[i] = true;
    }
    ValueSet set{static_cast<int>(field), storage, {}};
    for (const std::string& v : *storage) set.values.insert(v);
    sets_.push_back(std::move(set));
  }
  for (std::size_t i = 0; i < conditions_.size(); ++i) {
    if (!inSet[i]) others_.push_back(i);
  }
}

bool Matcher::matches(const Answers& answers) const {
  if (conditions_.empty()) return true;
  if (any_) {
    for (const ValueSet& set : sets_) {
      if (set.values.contains(answers[static_cast<std::size_t>(set.field)])) return true;
    }
    return std::any_of(others_.begin(), others_.end(),
                       [&](std::size_t i) { return conditions_[i].holds(answers); });
  }
  return std::all_of(conditions_.begin(), conditions_.end(),
                     [&](const Condition& c) { return c.holds(answers); });
}

const Condition* Matcher::requiredEqual() const {
  if (any_ && conditions_.size() != 1) return nullptr;
  for (const Condition& c : conditions_) {
    if (c.test() == Test::Equal) return &c;
  }
  return nullptr;
}

std::optional<LinePass> Matcher::passRule() const {
  if (const Condition* equal = requiredEqual()) {
    return LinePass{.field = equal->field(), .value = equal->value()};
  }
  if (any_ && conditions_.size() != 1) return std::nullopt;
  // A line whose bytes nowhere hold the text's first two, in either case, cannot hold the text.
  for (const Condition& c : conditions_) {
    if (c.test() == Test::Contains && c.blind()) {
      return LinePass{.field = -1, .value = c.value(), .blind = true};
    }
  }
  return std::nullopt;
}

}  // namespace quill::cli
