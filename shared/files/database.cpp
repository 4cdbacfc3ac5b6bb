// Opening a database: the field names through the item reader, the answer file beside them.
#include "files/database.h"

#include <sys/stat.h>

#include "base/fault.h"
#include "files/same_file.h"

namespace quill {

// Opens the field file, takes its names, and only then opens the answer file and compares the two
// descriptors. A failure at one step throws before the next begins, so bad field names are
// reported before the answer file is touched.
FieldNames readNames(OpenFile& field) {
  FieldNames names;
  field.readItemsInto(names.data(), kFieldCount);
  return names;
}

void requireTwoFiles(int fieldFd, int answerFd, const std::string& fieldFile,
                     const std::string& answerFile) {
  struct stat a {};
  struct stat b {};
  // Open descriptors are compared, not names, so two spellings of one path still match. A failed
  // fstat counts as two different files.
  if (::fstat(fieldFd, &a) == 0 && ::fstat(answerFd, &b) == 0 && sameFile(a, b)) {
    throw Refusal("the answer file \"" + shownName(answerFile) + "\" is the field file \"" +
                  shownName(fieldFile) + "\"");
  }
}

Database openDatabase(const std::string& fieldFile, const std::string& answerFile) {
  Database db;
  db.fieldFile = fieldFile;
  db.answerFile = answerFile;
  db.field = std::make_unique<OpenFile>(Mode::Input, fieldFile, "field file");
  db.names = readNames(*db.field);
  db.answers = std::make_unique<OpenFile>(Mode::Input, answerFile, "answer file");
  requireTwoFiles(db.field->descriptor(), db.answers->descriptor(), fieldFile, answerFile);
  return db;
}

}  // namespace quill
