// TEMPORARY stand-in until the shared header lands.
#pragma once
#include <cstddef>
namespace quill {
inline constexpr std::size_t kMaxItemBytes = std::size_t{64} << 20;
}
