// What the summaries' text forms share: answers as shown in a column, counts and shares, the
// width of the terminal and a bar.
#pragma once

#include <string>
#include <string_view>

namespace quill::cli {

// An answer as a column shows it: its glyphs, "(empty)" for an empty one, cut with "…" past
// `most` columns. Each byte is one column.
std::string shownAnswer(std::string_view answer, std::size_t most);

// A field's name as a column's heading shows it: "FIELD n" for an empty one, else as
// shownAnswer shows an answer.
std::string fieldHeading(const std::string& name, int field, std::size_t most);

// The columns a text shown by shownAnswer (UTF-8, one column per character) takes.
std::size_t columnsOf(std::string_view utf8);

// `text` padded with blanks to `width` columns, on the right (`right`: on the left).
std::string padded(const std::string& text, std::size_t width, bool right = false);

// count / total as a percentage with one decimal, rounded half up: "33.3%".
std::string shareOf(long long count, long long total);

// A bar of `count` scaled to `longest` columns for `most`; at least one block for a count.
std::string barOf(long long count, long long most, std::size_t longest);

// The columns standard output has: the terminal's, else COLUMNS, else 80.
std::size_t outputColumns();

}  // namespace quill::cli
