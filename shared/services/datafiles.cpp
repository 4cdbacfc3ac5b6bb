// The field-file and answer-file operations, each one or two FileStore calls on its file.
#include "datafiles.h"

#include "files/answer_rules.h"

namespace quill {
namespace {

// The two files go under separate DataFile values, while reading and appending answers share one,
// so closeAnswerFile serves both modes.
constexpr DataFile kFieldFile = DataFile::Field;
constexpr DataFile kAnswerFile = DataFile::Answer;
constexpr std::string_view kFieldRole = "field file";
constexpr std::string_view kAnswerRole = "answer file";

}  // namespace

void createFieldFile(FileStore& files, const std::string& name) {
  files.open(Mode::Output, kFieldFile, name, kFieldRole);
}

// Each call adds one line, so call order is field order; readFieldNames later asks for kFieldCount
// items, and the caller must write that many.
void writeFieldName(FileStore& files, const std::string& fieldName) {
  files.writeLine(kFieldFile, fieldName);
}

void closeFieldFile(FileStore& files) { files.close(kFieldFile); }

void openFieldFile(FileStore& files, const std::string& name) {
  files.open(Mode::Input, kFieldFile, name, kFieldRole);
}

bool fieldFileAtEnd(FileStore& files) { return files.atEnd(kFieldFile); }

FieldNames readFieldNames(FileStore& files) {
  FieldNames names;
  files.readItemsInto(kFieldFile, names.data(), kFieldCount);
  return names;
}

void openAnswerFileForAppend(FileStore& files, const std::string& name) {
  files.open(Mode::Append, kAnswerFile, name, kAnswerRole);
}

// Compares what the two DataFile entries refer to, not names passed in, so call it once both have
// been opened.
bool answerFileIsFieldFile(FileStore& files) { return files.sameFile(kFieldFile, kAnswerFile); }

void appendRecord(FileStore& files, const Record& record) {
  files.writeLine(kAnswerFile, recordLine(record));
}

void openAnswerFile(FileStore& files, const std::string& name) {
  files.open(Mode::Input, kAnswerFile, name, kAnswerRole);
}

bool answerFileAtEnd(FileStore& files) { return files.atEnd(kAnswerFile); }

Record readRecord(FileStore& files) {
  Record record;
  readRecord(files, record);
  return record;
}

// Asks for kFieldCount items rather than a line, so each call must start at a record's first item.
// The caller's record is overwritten, letting a loop reuse one.
void readRecord(FileStore& files, Record& into) {
  files.readItemsInto(kAnswerFile, into.data(), kFieldCount);
}

void closeAnswerFile(FileStore& files) { files.close(kAnswerFile); }

// Closing first frees the entry for a reopen in Input mode, which starts again at the first
// record. Pass the same name as before, since the reopen goes by name alone.
void rewindAnswerFile(FileStore& files, const std::string& name) {
  files.close(kAnswerFile);
  files.open(Mode::Input, kAnswerFile, name, kAnswerRole);
}

}  // namespace quill
