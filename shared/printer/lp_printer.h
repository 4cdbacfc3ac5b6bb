// LpPrinter: the printer service on the system's print queue, `lp`.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/owned_fd.h"
#include "printer.h"

namespace quill {

class Fault;

// How long LpPrinter waits for `lp`; the waits also end at once on an ending signal.
struct LpWaits {
  // lp taking no input at all for this long is a printer fault; the job is cancelled.
  std::chrono::milliseconds stall{10'000};
  // lp not ended this long after its input was closed (at the end of the job, or by lp when it
  // stopped reading) is a printer fault; the job is cancelled.
  std::chrono::milliseconds end{20'000};
  // A cancelled lp is killed outright when it has not ended this long after SIGTERM.
  std::chrono::milliseconds cancel{100};
};

// The system's print queue: the first line of a job starts `lp -s` (found on PATH, no shell) in
// a process group of its own, so Ctrl-C at the terminal reaches only the program, with a pipe to
// its standard input; lines go out as UTF-8 glyphs in every locale (the print system takes UTF-8
// text whatever the terminal shows), each ended by LF; endJob closes the pipe and checks what `lp`
// said. Every wait on lp is bounded by `waits` and ends at once on an ending signal (SessionEnded).
// An lp whose status cannot be collected (SIGCHLD ignored: the kernel collected it) is a failed
// job. An lp left a job of whole records by abandon is collected once it has ended, whenever the
// printer is next used (a job started or ended, or abandon again, as on the way out): never a
// blocking wait, never a wait for any child but those, so no status of another child is taken.
class LpPrinter : public Printer {
 public:
  explicit LpPrinter(LpWaits waits = {}) : waits_(waits) {}
  ~LpPrinter() override;
  LpPrinter(const LpPrinter&) = delete;
  LpPrinter& operator=(const LpPrinter&) = delete;
  void line(std::string_view bytes) override;
  void recordDone() override { whole_ = true; }
  void endJob() override;
  void abandon() noexcept override;

 private:
  void start();
  // Writes all of `data` to lp, taking in what lp writes on its standard error meanwhile.
  void send(std::string_view data);
  // The fault for a write that lp no longer took (`err`): lp is awaited within the end bound,
  // so what it said is in the message, then collected, or cancelled when it did not end.
  Fault stoppedTaking(int err);
  // The fault for a job that lp ended with `status` (not a success), naming what lp said.
  Fault failed(int status) const;
  // Takes in one read of what lp has written on its standard error; closes it at its end.
  // Returns true when it took some bytes.
  bool readErrors();
  // Closes lp's input and waits up to `limit` for lp to end, taking in its standard error.
  // Returns its wait status, or -1 when the time ran out. Throws SessionEnded on an ending
  // signal, with lp left running.
  int awaitEnd(std::chrono::milliseconds limit);
  // Collects lp's status when it has ended; true then.
  bool reaped(int& status) noexcept;
  // Ends lp and all it started (its process group), collects it and forgets the job.
  void cancel() noexcept;
  // Closes what is left of the job's descriptors and forgets it.
  void forget() noexcept;
  // Collects, without waiting, each lp left a job by abandon that has ended since.
  void collectLeft() noexcept;

  LpWaits waits_;
  int pid_ = -1;           // lp, also the number of its process group
  OwnedFd exited_;         // a descriptor that polls readable once lp has ended (pidfd), or none
  OwnedFd input_;          // write end of lp's standard input
  OwnedFd errors_;         // read end of lp's standard error
  bool whole_ = true;      // every line sent so far belongs to a whole record
  std::string errorText_;  // what lp wrote on its standard error in this job (its start)
  std::vector<int> left_;  // lps left a job of whole records, not collected yet
};

}  // namespace quill
