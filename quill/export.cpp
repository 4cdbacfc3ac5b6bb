// quill export: every record of the database as rows, through the lossless table.
#include "commands.h"
#include "database.h"
#include "item_limit.h"
#include "progress.h"
#include "records.h"
#include "rows_out.h"

namespace quill::cli {

int runExport(const std::string& fieldFile, const std::string& answerFile,
              const std::string& format, const std::string& output, const CommonOptions& common) {
  Database db = openDatabase(fieldFile, answerFile);
  const Format chosen = formatNamed(format);
  Output out(output);
  RowWriter writer(chosen, db.names, false, out);
  writer.header();
  const int fd = db.answers->descriptor();
  Progress progress(fileSize(fd), common.quiet);
  RecordLines lines(fd, answerFile, kFieldCount, kMaxItemBytes);
  RecordLine line;
  try {
    while (lines.next(line)) {
      if (!line.isRecord()) [[unlikely]] {
        notARecord(answerFile, line);
      }
      writer.row(line.number, line.items);
      progress.update(line.nextOffset);
    }
  } catch (...) {
    if (output.empty() || output == "-") out.flush();
    throw;
  }
  out.commit();
  return kDone;
}

}  // namespace quill::cli
