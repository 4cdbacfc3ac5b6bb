// The rows of sorted records made on threads a batch at a time are the rows one writer makes of
// them in turn: every format, batches of one line to all of them, lines long enough to be left to
// the command's own writer, and the printer report's match numbers across batches.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/owned_fd.h"
#include "core/output.h"
#include "core/rows_out.h"
#include "core/sorted_rows.h"
#include "core/split_answers.h"
#include "files/record_lines.h"
#include "quill_run.h"
#include "temp_dir.h"

namespace quill::test {
namespace {

using cli::Format;

struct Line {
  LinePlace place;
  std::string bytes;
};

// Record lines of ten answers with quotes, backslashes and glyphs above 0x7F here and there,
// and two lines longer than SortedRows leaves to the one writer; in a shuffled order.
std::vector<Line> writeRecords(const std::string& path) {
  std::vector<Line> lines;
  std::string text;
  for (int i = 1; i <= 300; ++i) {
    std::string line = "r" + std::to_string(i);
    for (int k = 2; k <= 10; ++k) {
      line += ",a" + std::string(static_cast<std::size_t>((i * k) % 11), 'x');
      if ((i + k) % 17 == 0) line += "q\"uo\\te\x82\xdb";
    }
    if (i == 40 || i == 41) line += std::string(cli::kLongRowLine, '"');
    lines.push_back({{i, static_cast<long long>(text.size()), line.size()}, line});
    text += line + (i % 3 == 0 ? "\n" : "\r\n");
  }
  writeFile(path, text);
  std::mt19937 shuffle(7);
  std::shuffle(lines.begin(), lines.end(), shuffle);
  // One long line at the very end, where the last batch ends.
  std::stable_partition(lines.begin(), lines.end(),
                        [](const Line& l) { return l.place.line != 41; });
  return lines;
}

TEST(SortedRows, RowsMadeOnThreadsInBatchesAreTheOneWritersRows) {
  TempDir dir;
  writeFile("F", fieldFileOf({"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "A10"}));
  const std::vector<Line> lines = writeRecords("A");
  FieldNames names;
  for (int k = 0; k < 10; ++k) names[static_cast<std::size_t>(k)] = "A" + std::to_string(k + 1);
  const OwnedFd fd(::open("A", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd);
  for (const Format format : {Format::Csv, Format::Report, Format::Jsonl, Format::TsvEscaped}) {
    cli::Output alone("-");
    cli::RowWriter one(format, names, true, alone);
    one.selectFields({9, 0, 3});
    for (const Line& l : lines) {
      RecordLine record;
      record.bytes = l.bytes;
      cli::splitAnswers(record);
      one.row(l.place.line, record.items);
    }
    for (const int threads : {1, 3, 8}) {
      for (const std::size_t budget :
           {std::size_t{1}, std::size_t{700}, std::size_t{9000}, std::size_t{1} << 20}) {
        cli::Output out("-");
        cli::RowWriter writer(format, names, true, out);
        writer.selectFields({9, 0, 3});
        cli::SortedRows rows(fd.get(), "A", budget, threads, writer, out, 1);
        for (const Line& l : lines) rows.add(l.place);
        rows.finish();
        ASSERT_EQ(out.buffer(), alone.buffer())
            << "format " << static_cast<int>(format) << ", " << threads << " threads, batches of "
            << budget << " bytes";
      }
    }
  }
}

}  // namespace
}  // namespace quill::test
