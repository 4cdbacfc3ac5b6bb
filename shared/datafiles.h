// The field file and the answer file: their values and the operations the programs use, each over
// the FileStore on its fixed number (the field file is file 1, the answer file file 2).
#pragma once

#include <array>
#include <string>

#include "filestore.h"

namespace quill {

inline constexpr int kFieldFile = 1;
inline constexpr int kAnswerFile = 2;
inline constexpr int kFieldCount = 10;

// The ten field names, field 1 first.
using FieldNames = std::array<std::string, kFieldCount>;
// The ten answers of one record; answer k belongs to field k.
using Record = std::array<std::string, kFieldCount>;

// A record line without its line end: the ten answers joined by ",".
std::string recordLine(const Record& record);

// Opens the named file for writing as file 1, replacing any file of that name.
void createFieldFile(FileStore& files, const std::string& name);
// Writes one line on file 1: the name, then CR LF.
void writeFieldName(FileStore& files, const std::string& fieldName);
void closeFieldFile(FileStore& files);
// Opens the named file for reading as file 1.
void openFieldFile(FileStore& files, const std::string& name);
bool fieldFileAtEnd(FileStore& files);
// One read of ten items from file 1. Throws Fault when fewer than ten are left.
FieldNames readFieldNames(FileStore& files);

// Opens the named file for appending as file 2, creating a missing file.
void openAnswerFileForAppend(FileStore& files, const std::string& name);
// Writes one record line on file 2, whole and synced to the disk, or nothing of it.
void appendRecord(FileStore& files, const Record& record);
// Opens the named file for reading as file 2.
void openAnswerFile(FileStore& files, const std::string& name);
bool answerFileAtEnd(FileStore& files);
// One read of ten items from file 2. Throws Fault when fewer than ten are left.
Record readRecord(FileStore& files);
// The same read into a record the caller keeps, reusing its storage; on a Fault its answers are
// partly overwritten.
void readRecord(FileStore& files, Record& into);
void closeAnswerFile(FileStore& files);
// Closes file 2 and opens the same name again for reading, so the next read is the first record.
void rewindAnswerFile(FileStore& files, const std::string& name);

}  // namespace quill
