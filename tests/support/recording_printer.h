// RecordingPrinter: a printer that keeps the lines of each job, for tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "printer.h"

namespace quill {

// Keeps the lines of each job, for tests.
class RecordingPrinter : public Printer {
 public:
  void line(std::string_view bytes) override;
  void endJob() override;
  void abandon() noexcept override;

  // Finished jobs, each its lines in order.
  const std::vector<std::vector<std::string>>& jobs() const { return jobs_; }
  // Lines of the job still open.
  const std::vector<std::string>& current() const { return current_; }
  // Every line sent, finished jobs and the open one.
  std::vector<std::string> allLines() const;
  // When set, line() throws a Fault, as a printer that takes no output.
  bool failing = false;

 private:
  std::vector<std::vector<std::string>> jobs_;
  std::vector<std::string> current_;
};

}  // namespace quill
