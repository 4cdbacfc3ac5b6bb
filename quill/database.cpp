// Opening a database: the field names through the item reader, the answer file beside them.
#include "database.h"

#include <sys/stat.h>

#include "failure.h"

namespace quill::cli {

FieldNames readNames(OpenFile& field) {
  FieldNames names;
  field.readItemsInto(names.data(), kFieldCount);
  return names;
}

void requireTwoFiles(int fieldFd, int answerFd, const std::string& fieldFile,
                     const std::string& answerFile) {
  struct stat a {};
  struct stat b {};
  // Device and inode identify the file itself, so two paths or hard links that lead to one file
  // are caught where comparing the names would miss them.
  if (::fstat(fieldFd, &a) == 0 && ::fstat(answerFd, &b) == 0 && a.st_dev == b.st_dev &&
      a.st_ino == b.st_ino) {
    throw Failure("the answer file \"" + shownName(answerFile) + "\" is the field file \"" +
                  shownName(fieldFile) + "\"");
  }
}

Database openDatabase(const std::string& fieldFile, const std::string& answerFile) {
  Database db;
  db.fieldFile = fieldFile;
  db.answerFile = answerFile;
  OpenFile field(Mode::Input, fieldFile, "field file");
  // The names are read before the answer file is opened, so a bad field file is reported first.
  db.names = readNames(field);
  db.answers = std::make_unique<OpenFile>(Mode::Input, answerFile, "answer file");
  // Both files are still open here, so the check concerns the files in use and not whatever the
  // paths name by now.
  requireTwoFiles(field.descriptor(), db.answers->descriptor(), fieldFile, answerFile);
  return db;
}

}  // namespace quill::cli
