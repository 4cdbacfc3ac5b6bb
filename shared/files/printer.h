// The printer: lines of text for the system's print queue. The real one feeds `lp`.
#pragma once

#include <string>
#include <string_view>

namespace quill {

class Printer {
 public:
  virtual ~Printer() = default;
  // Sends one line of code page 437 bytes. Throws Fault when the printer takes no output.
  virtual void line(std::string_view bytes) = 0;
  // Ends the current print job, if one is open, and hands it to the queue. Throws Fault when
  // the queue refused it.
  virtual void endJob() = 0;
  // Ends the job on the way out of the program: what was sent is handed to the queue, and a
  // failure is not reported.
  virtual void abandon() noexcept = 0;
};

// The system's print queue: the first line of a job starts `lp -s` (found on PATH, no shell)
// with a pipe to its standard input; lines go out as UTF-8 glyphs in every locale (the print
// system takes UTF-8 text whatever the terminal shows), each ended by LF; endJob closes the pipe
// and checks what `lp` said.
class LpPrinter : public Printer {
 public:
  LpPrinter() = default;
  ~LpPrinter() override;
  LpPrinter(const LpPrinter&) = delete;
  LpPrinter& operator=(const LpPrinter&) = delete;
  void line(std::string_view bytes) override;
  void endJob() override;
  void abandon() noexcept override;

 private:
  void start();
  // Writes all of `data` to lp, taking in what lp writes on its standard error meanwhile.
  void send(std::string_view data);
  // Reads what lp has written on its standard error; blocks until lp closes it when `toEnd`.
  void readErrors(bool toEnd);
  // Closes lp's input, reads the rest of its standard error and collects its exit status.
  int finish() noexcept;

  int pid_ = -1;
  int input_ = -1;         // write end of lp's standard input
  int errors_ = -1;        // read end of lp's standard error
  std::string errorText_;  // what lp wrote on its standard error in this job (its start)
};

}  // namespace quill
