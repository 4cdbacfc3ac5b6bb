// The failure for a line that is not a record.
#include "core/records.h"

#include <sys/stat.h>

#include "core/failure.h"
#include "model/item_limit.h"

namespace quill::cli {

// A longItemOffset of zero or more marks an over-long item and is tested first, so that cause wins
// over the item count. The offset counts from 0 and the message from 1: offset 0 is shown as byte
// 1.
void notARecord(const std::string& file, const RecordLine& line) {
  if (line.longItemOffset >= 0) {
    throw placedFailure(file, line.number,
                        "an answer longer than " + std::to_string(kMaxItemBytes) +
                            " bytes, more than the readers hold (byte " +
                            std::to_string(line.longItemOffset + 1) + ")");
  }
  throw placedFailure(file, line.number,
                      "a record of " + std::to_string(line.itemCount) + " item" +
                          (line.itemCount == 1 ? "" : "s") +
                          ", not 10 (quill check lists every such line)");
}

// Gives 0 when fstat fails, so a caller can't tell that from an empty file.
long long fileSize(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

}  // namespace quill::cli
