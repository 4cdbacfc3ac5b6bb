// QX2: the program's entry point.
#include "launch/program.h"
#include "menu.h"

int main() { return quill::runProgram(quill::kMenuProgram, quill::runMenu); }
