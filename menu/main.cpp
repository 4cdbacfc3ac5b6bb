// QX2: the program's entry point.
#include "menu.h"
#include "program.h"

int main() { return quill::runProgram("QX2", quill::runMenu); }
