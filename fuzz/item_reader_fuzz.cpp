// Fuzz target for the item reader: the fuzzed bytes become a data file, which is read back with
// FileStore::readItems, FileStore::atEnd and readRecord, and every item is checked against a
// plain model of the item rules.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/fault.h"
#include "datafiles.h"
#include "filestore.h"
#include "fuzz_support.h"

namespace {

// The reader fills a buffer of this size; files that put an item across its edge test the refill.
constexpr std::size_t kReaderBuffer = 64 * 1024;

[[noreturn]] void fail(const char* what) { quill::fuzz::fail("item reader fuzz", what); }

const quill::fuzz::ScratchFile& scratch() {
  static const quill::fuzz::ScratchFile file("item reader fuzz");
  return file;
}

// The item rules, over the whole file at once: an item runs to the next comma, CR LF or LF, or
// to the end of the file; a CR not followed by LF is a byte of the item.
QUILL_NO_COVERAGE std::vector<std::string> modelItems(std::string_view file) {
  std::vector<std::string> items;
  std::size_t i = 0;
  while (i < file.size()) {
    const std::size_t start = i;
    std::size_t end = file.size();  // where the item's bytes stop
    while (i < file.size()) {
      const char c = file[i];
      if (c == ',' || c == '\n') {
        end = i++;
        break;
      }
      if (c == '\r' && i + 1 < file.size() && file[i + 1] == '\n') {
        end = i;
        i += 2;
        break;
      }
      ++i;
    }
    items.emplace_back(file.substr(start, end - start));
  }
  return items;
}

}  // namespace

// Input: one control byte, then the file. The control byte's low nibble picks the reads: 15 reads
// it as a field file (readFieldNames), any other n reads 1 + n % 10 items at a time (10 through
// readRecord). Bit 4 puts the file behind a filler item that ends (bits 5 to 7) a few bytes before
// the reader's buffer edge.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const bool fieldFile = (control & 0x0F) == 0x0F;
  const int count = fieldFile ? quill::kFieldCount : 1 + (control & 0x0F) % 10;
  std::string file;
  if (control & 0x10) file.assign(kReaderBuffer - 1 - (control >> 5), 'y');
  file.append(reinterpret_cast<const char*>(data + 1), size - 1);
  scratch().write(file);
  std::vector<std::string> expected = modelItems(file);
  // After a comma that is the file's last byte the end test is true, and a read that took items
  // before it takes one empty item more.
  const bool pendingLast = !file.empty() && file.back() == ',';
  if (pendingLast) expected.emplace_back();
  const std::size_t end = expected.size() - (pendingLast ? 1 : 0);

  quill::FileStore files;
  if (fieldFile) {
    quill::openFieldFile(files, scratch().path());
  } else {
    quill::openAnswerFile(files, scratch().path());
  }
  auto atEnd = [&] {
    return fieldFile ? quill::fieldFileAtEnd(files) : quill::answerFileAtEnd(files);
  };
  std::size_t next = 0;
  for (;;) {
    if (atEnd() != (next >= end)) fail("atEnd disagrees");
    if (next >= end) break;
    const bool enough = expected.size() - next >= static_cast<std::size_t>(count);
    std::vector<std::string> items;
    try {
      if (fieldFile) {
        const quill::FieldNames names = quill::readFieldNames(files);
        items.assign(names.begin(), names.end());
      } else if (count == quill::kFieldCount) {
        const quill::Record record = quill::readRecord(files);
        items.assign(record.begin(), record.end());
      } else {
        items = files.readItems(quill::DataFile::Answer, count);
      }
    } catch (const quill::Fault&) {
      if (enough) fail("a read with enough items left threw a Fault");
      break;
    }
    if (!enough) fail("a read past the end returned items");
    if (items.size() != static_cast<std::size_t>(count)) fail("a read gave the wrong item count");
    for (const std::string& item : items) {
      if (item != expected[next]) fail("an item differs from the model");
      if (item.find(',') != std::string::npos || item.find('\n') != std::string::npos) {
        fail("an item holds a separator");
      }
      ++next;
    }
  }
  files.closeAll();
  return 0;
}
