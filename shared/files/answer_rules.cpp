// The split of a record line and the problems of a line that is none.
#include "files/answer_rules.h"

#include <sys/stat.h>

#include "model/item_limit.h"

namespace quill {

// An empty line still gives one item, an empty one. The items are views into `bytes`, so they are
// good only while its memory is.
SplitLine splitRecordLine(std::string_view bytes) {
  SplitLine split;
  std::string_view rest = bytes;
  for (;;) {
    const std::size_t comma = rest.find(',');
    // Items past the tenth are counted but not kept, so itemCountProblem can give the true number:
    // eleven commas make a count of 12.
    if (split.count < kFieldCount)
      split.items[static_cast<std::size_t>(split.count)] = rest.substr(0, comma);
    ++split.count;
    // With no comma left, substr(0, npos) above took the whole rest, so a trailing comma yields a
    // last empty item.
    if (comma == std::string_view::npos) return split;
    rest = rest.substr(comma + 1);
  }
}

std::string itemCountProblem(long long itemCount) {
  return "a record of " + std::to_string(itemCount) + " item" + (itemCount == 1 ? "" : "s") +
         ", not " + std::to_string(kFieldCount);
}

std::string longItemProblem(std::string_view item, long long offset) {
  // `offset` counts from 0 and the message from 1: offset 11 is said as byte 12.
  return std::string(item) + " longer than " + std::to_string(kMaxItemBytes) +
         " bytes, more than the readers hold (byte " + std::to_string(offset + 1) + ")";
}

std::string lineProblem(const RecordLine& line) {
  if (line.longItemOffset >= 0) return longItemProblem("an answer", line.longItemOffset);
  if (line.itemCount != kFieldCount) return itemCountProblem(line.itemCount);
  return {};
}

std::string recordLine(const Record& record) {
  // The nine commas come first, then the answers' bytes, so the line is allocated once.
  std::size_t size = kFieldCount - 1;
  for (const auto& answer : record) size += answer.size();
  std::string line;
  line.reserve(size);
  for (int i = 0; i < kFieldCount; ++i) {
    if (i > 0) line += ',';
    line += record[static_cast<std::size_t>(i)];
  }
  return line;
}

long long fileSize(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

}  // namespace quill
