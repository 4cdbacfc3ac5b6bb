// quill: the program's entry point.
#include "command_line.h"

int main(int argc, char** argv) { return quill::cli::run(argc, argv); }
