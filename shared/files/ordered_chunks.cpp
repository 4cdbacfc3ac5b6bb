// The processors a pass may use, and the default cut of a pass into chunks.
#include "files/ordered_chunks.h"

#include <sched.h>

namespace quill {

int usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

ChunkPlan defaultChunkPlan() {
  constexpr int kMostThreads = 8;
  return {std::min(usableProcessors(), kMostThreads), 1LL << 20, 8LL << 20};
}

}  // namespace quill
