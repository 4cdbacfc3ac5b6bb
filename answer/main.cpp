// QXSTART: the program's entry point.
#include "answer.h"
#include "launch/program.h"

int main() { return quill::runProgram(quill::kAnswerProgram, quill::runAnswer); }
