// QXCON: the program's entry point.
#include "construct.h"
#include "launch/program.h"

int main() { return quill::runProgram(quill::kConstructProgram, quill::runConstruct); }
