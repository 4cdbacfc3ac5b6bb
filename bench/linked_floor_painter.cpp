// linked_floor_painter: the least that a C++ program linked as quill is linked can take to its
// first screen: PIE with full RELRO, the C++ runtime and RE2 as shared libraries (loaded, their
// relocations done and their initialisers run before main), and then nothing but one write of a
// screen whose status row says what quill view's says first. It waits for its input to end, as a
// viewer waits for q. view_bench times it beside quill view and less: what quill does beyond
// this is quill's own, and what this takes beyond less is the cost of the libraries.
#include <re2/re2.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
  // RE2 called where it never runs, so that the library stays linked and loaded.
  if (argc > 5) return RE2::FullMatch(argv[1], argv[2]) ? 0 : 1;
  std::string screen = "\x1b[?1049h\x1b[?7l\x1b[?1l\x1b>\x1b[H\x1b[2J";
  for (int row = 2; row < 25; ++row) {
    screen += "\x1b[" + std::to_string(row) + "H" + std::to_string(row - 1) + " a row of answers";
  }
  screen += "\x1b[25H ANS | record 1 of 13000+";
  if (::write(STDOUT_FILENO, screen.data(), screen.size()) < 0) return 1;
  char byte;
  while (::read(STDIN_FILENO, &byte, 1) > 0 && byte != 'q') {
  }
  return ::write(STDOUT_FILENO, "\x1b[?1049l", 8) < 0 ? 1 : 0;
}
