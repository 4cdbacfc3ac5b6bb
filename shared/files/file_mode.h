// Mode: how a data file is opened, as the open of the FileStore names it ("I", "O", "A").
#pragma once

namespace quill {

enum class Mode : char {
  Input = 'I',   // read from the first byte
  Output = 'O',  // create, or empty an existing file, for writing
  Append = 'A',  // write after the existing end, creating a missing file
};

}  // namespace quill
