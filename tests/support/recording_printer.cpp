// RecordingPrinter: each job's lines kept in memory.
#include "recording_printer.h"

#include "base/fault.h"

namespace quill {
namespace {

// Collects lines into an open job, which endJob() and abandon() both move to the finished ones. A
// job without lines leaves no entry, so ending twice adds nothing. With `failing` set, line()
// throws before it stores, and the lines already taken stay in the open job.
constexpr const char* kStopped = "printer: lp stopped taking output";

}  // namespace

void RecordingPrinter::line(std::string_view bytes) {
  if (failing) throw Fault(kStopped);
  current_.emplace_back(bytes);
}

void RecordingPrinter::endJob() {
  if (current_.empty()) return;
  jobs_.push_back(std::move(current_));
  current_.clear();
}

void RecordingPrinter::abandon() noexcept {
  if (current_.empty()) return;
  jobs_.push_back(std::move(current_));
  current_.clear();
}

std::vector<std::string> RecordingPrinter::allLines() const {
  std::vector<std::string> all;
  for (const auto& job : jobs_) all.insert(all.end(), job.begin(), job.end());
  all.insert(all.end(), current_.begin(), current_.end());
  return all;
}

}  // namespace quill
