// quill export: every record of the database as rows, through the lossless table.
#include <sys/stat.h>

#include "commands.h"
#include "database.h"
#include "failure.h"
#include "item_limit.h"
#include "progress.h"
#include "records.h"
#include "rows_out.h"

namespace quill::cli {
namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Refuses to write the rows over a file of the database itself.
void refuseDatabaseFile(const std::string& output, const Database& db) {
  struct stat out {};
  struct stat answers {};
  struct stat fields {};
  // Standard output is exempt, and a path that stat cannot find is no existing file of the
  // database.
  if (output.empty() || output == "-" || ::stat(output.c_str(), &out) != 0) return;
  if (::fstat(db.answers->descriptor(), &answers) == 0 && sameFile(out, answers)) {
    throw Failure("the output \"" + shownName(output) +
                  "\" is the answer file; nothing was written");
  }
  // Looked up by path, unlike the answer file, because the database keeps only the field file's
  // names and path, not its descriptor.
  if (::stat(db.fieldFile.c_str(), &fields) == 0 && sameFile(out, fields)) {
    throw Failure("the output \"" + shownName(output) +
                  "\" is the field file; nothing was written");
  }
}

}  // namespace

int runExport(const std::string& fieldFile, const std::string& answerFile,
              const std::string& format, const std::string& output, const CommonOptions& common) {
  Database db = openDatabase(fieldFile, answerFile);
  const Format chosen = formatNamed(format);
  // This has to come before the Output is made, so that a refusal is raised while the named file
  // is still untouched. The format name is checked earlier for the same reason.
  refuseDatabaseFile(output, db);
  Output out(output);
  RowWriter writer(chosen, db.names, false, out);
  writer.header();
  const int fd = db.answers->descriptor();
  Progress progress(fileSize(fd), common.quiet);
  // All fields are split at once, since every record is written whole; no splitItems is needed
  // before the row.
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
    // On standard output the rows before the bad line are still delivered. For a named file the
    // exception simply skips the commit below.
    if (output.empty() || output == "-") out.flush();
    throw;
  }
  out.commit();
  return kDone;
}

}  // namespace quill::cli
