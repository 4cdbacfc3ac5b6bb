// A database named on the command line: its field names read as the screens read them, and its
// answer file open for reading, one file apart from the field file.
#pragma once

#include <memory>
#include <string>

#include "files/open_file.h"
#include "model/record.h"

namespace quill {

// Reads the ten field names from the open field file, as the screens read them. Throws Fault.
FieldNames readNames(OpenFile& field);

struct Database {
  std::string fieldFile;
  std::string answerFile;
  FieldNames names;
  std::unique_ptr<OpenFile> field;    // open for reading, past the names
  std::unique_ptr<OpenFile> answers;  // open for reading
};

// Opens both files; the answer file must be a regular file other than the field file. Throws
// Fault, or Refusal for two names of one file.
Database openDatabase(const std::string& fieldFile, const std::string& answerFile);

// Throws Refusal when the two open descriptors are one file.
void requireTwoFiles(int fieldFd, int answerFd, const std::string& fieldFile,
                     const std::string& answerFile);

}  // namespace quill
