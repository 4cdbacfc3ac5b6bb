// The printer: lines of text for the system's print queue. The real one (printer/lp_printer.h)
// feeds `lp`; the tests record the lines.
#pragma once

#include <string_view>

namespace quill {

class Printer {
 public:
  virtual ~Printer() = default;
  // Sends one line of code page 437 bytes. Throws Fault when the printer takes no output.
  virtual void line(std::string_view bytes) = 0;
  // Marks the lines sent so far as whole records: a job that ends here is printed, one cut after
  // it (by a signal or a fault) is cancelled on the way out.
  virtual void recordDone() {}
  // Ends the current print job, if one is open, and hands it to the queue. Throws Fault when
  // the queue refused it.
  virtual void endJob() = 0;
  // Ends the job on the way out of the program, without waiting for the queue: a job of whole
  // records is left to it, a job cut inside a record is cancelled. Nothing is reported.
  virtual void abandon() noexcept = 0;
};

}  // namespace quill
