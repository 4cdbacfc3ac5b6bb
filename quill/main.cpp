// quill: the program's entry point.
#include <csignal>

#include "command_line.h"

int main(int argc, char** argv) {
  std::signal(SIGCHLD, SIG_DFL);  // a parent's ignored SIGCHLD would lose every child's status
  return quill::cli::run(argc, argv);
}
