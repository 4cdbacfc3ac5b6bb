// The field file and the answer file: their values and the operations the programs use, each one
// or two FileStore calls on its file (the field file is file 1, the answer file file 2). The
// dialogues reach the data files through these and nothing else.
#pragma once

#include <string>

#include "filestore.h"
#include "model/record.h"

namespace quill {

// Opens the named file for writing as the field file, replacing any file of that name.
void createFieldFile(FileStore& files, const std::string& name);
// Writes one line on the field file: the name, then CR LF.
void writeFieldName(FileStore& files, const std::string& fieldName);
void closeFieldFile(FileStore& files);
// Opens the named file for reading as the field file.
void openFieldFile(FileStore& files, const std::string& name);
bool fieldFileAtEnd(FileStore& files);
// One read of ten items from the field file. Throws Fault when fewer than ten are left.
FieldNames readFieldNames(FileStore& files);

// Opens the named file for appending as the answer file, creating a missing file.
void openAnswerFileForAppend(FileStore& files, const std::string& name);
// True when the open answer file is the open field file itself, however the names spelled it
// (another path, a hard or symbolic link). Throws Fault when the files cannot be compared.
bool answerFileIsFieldFile(FileStore& files);
// Writes one record line on the answer file, whole and synced to the disk, or nothing of it.
void appendRecord(FileStore& files, const Record& record);
// Opens the named file for reading as the answer file.
void openAnswerFile(FileStore& files, const std::string& name);
bool answerFileAtEnd(FileStore& files);
// One read of ten items from the answer file. Throws Fault when fewer than ten are left.
Record readRecord(FileStore& files);
// The same read into a record the caller keeps, reusing its storage; on a Fault its answers are
// partly overwritten.
void readRecord(FileStore& files, Record& into);
void closeAnswerFile(FileStore& files);
// Closes the answer file and opens the same name again for reading, so the next read is the first
// record.
void rewindAnswerFile(FileStore& files, const std::string& name);

}  // namespace quill
