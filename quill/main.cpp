// quill: the program's entry point.
#include "command_line.h"
#include "launch/process_setup.h"

int main(int argc, char** argv) {
  quill::setUpProcess(quill::ProcessKind::Command);
  return quill::cli::run(argc, argv);
}
