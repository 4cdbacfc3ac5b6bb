// QXSTART: the program's entry point.
#include "answer.h"
#include "program.h"

int main() { return quill::runProgram("QXSTART", quill::runAnswer); }
