// QXFIND: the program's entry point.
#include "find.h"
#include "launch/program.h"

int main() { return quill::runProgram(quill::kFindProgram, quill::runFind); }
