// quill find: the records whose one answer equals a value exactly, as QXFIND matches them.
#include "commands.h"
#include "database.h"
#include "failure.h"
#include "fields.h"
#include "item_limit.h"
#include "progress.h"
#include "records.h"
#include "rows_out.h"

namespace quill::cli {

int runFind(const std::string& fieldFile, const std::string& answerFile, const std::string& match,
            const FindOptions& options, const CommonOptions& common) {
  Database db = openDatabase(fieldFile, answerFile);
  const Assignment wanted = parseMatch(db.names, match, [](int) { return "the value to find"; });
  const int field = wanted.field;
  const std::string& value = wanted.value;
  const Format format = options.format.empty() ? Format::Report : formatNamed(options.format);

  Output out("-");
  RowWriter writer(format, db.names, true, out);
  writer.header();
  const int fd = db.answers->descriptor();
  Progress progress(fileSize(fd), common.quiet);
  RecordLines lines(fd, answerFile, field + 1, kMaxItemBytes);
  RecordLine line;
  // Records whose answer cannot be the value are gone over unread.
  const LinePass others{.field = field, .value = value};
  long long matches = 0;
  try {
    while (matches != options.limit) {
      lines.pass(others);
      if (!lines.next(line)) break;
      if (!line.isRecord()) [[unlikely]] {
        notARecord(answerFile, line);
      }
      if (line.items[static_cast<std::size_t>(field)] == value) [[unlikely]] {
        splitItems(line);
        writer.row(line.number, line.items);
        ++matches;
      }
      progress.update(line.nextOffset);
    }
  } catch (...) {
    out.flush();  // the matches before the bad line stay printed
    throw;
  }
  out.commit();
  return matches > 0 ? kDone : kFound;
}

}  // namespace quill::cli
