// The one bound on the length of an item: read from a file, typed, pasted or imported.
#pragma once

#include <cstddef>

namespace quill {

// The longest item (field name or answer) the programs take, in bytes. A longer item in a file is
// a fault; typing stops taking characters at it.
inline constexpr std::size_t kMaxItemBytes = std::size_t{64} << 20;

}  // namespace quill
