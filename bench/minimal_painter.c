/* minimal_painter: the reference for the terminal benchmarks. It paints the menu's options screen
 * with hand-written escape sequences in one write, then echoes each typed byte with one write of
 * that byte, until its input ends. "bce" erases runs of blanks (ECH) in the background colour, as
 * a terminal whose terminfo entry has bce allows; "plain" writes every cell. Like the device it
 * switches to the alternate screen, turns line wrap off, erases nothing outside 80 x 25, and
 * leaves the cursor where the menu leaves it (row 16, column 1). 16 or more colours. */
#include <string.h>
#include <termios.h>
#include <unistd.h>

#define ENTER "\x1b[?1049h\x1b[?7l\x1b[?1l\x1b>\x1b[?25l"
#define LEAVE "\x1b[16H\x1b[?25h"
#define LOWER "\xe2\x96\x84" /* half block, lower */
#define UPPER "\xe2\x96\x80" /* half block, upper */
#define FULL "\xe2\x96\x88"  /* full block */
#define DOUBLE "\xe2\x95\x90" /* double horizontal line */
#define UPPER4 UPPER UPPER UPPER UPPER
#define UPPER16 UPPER4 UPPER4 UPPER4 UPPER4
#define UPPER26 UPPER16 UPPER4 UPPER4 UPPER UPPER
#define DOUBLE4 DOUBLE DOUBLE DOUBLE DOUBLE
#define OPTIONS DOUBLE4 ":OPTIONS:" DOUBLE4 DOUBLE4 DOUBLE4 DOUBLE
#define B5 "     "
#define B10 B5 B5
#define B15 B10 B5
#define B26 B10 B10 B5 " "
#define B30 B10 B10 B10
#define B38 B30 B5 "   "
#define B80 B30 B30 B10 B10

/* Every row: move to its start, erase the row in blue, move to the first non-blank cell. */
static const char kBce[] =
    ENTER "\x1b[0;97;44m"
    "\x1b[H\x1b[80X\x1b[30C\x1b[30m" LOWER "\x1b[97;41m Quillorant 2.1 "
    "\x1b[2H\x1b[44m\x1b[80X\x1b[30C\x1b[30m" UPPER16
    "\x1b[3H\x1b[80X\x1b[4H\x1b[80X\x1b[5H\x1b[80X\x1b[6H\x1b[80X"
    "\x1b[7H\x1b[80X\x1b[38C" LOWER "\x1b[93;42m" OPTIONS
    "\x1b[8H\x1b[44m\x1b[80X\x1b[38C\x1b[30m" FULL "\x1b[42m\x1b[26X"
    "\x1b[9H\x1b[44m\x1b[80X\x1b[38C" FULL "\x1b[97;42m  \x1b[93mC\x1b[97monstruct Database\x1b[6X"
    "\x1b[10H\x1b[44m\x1b[80X\x1b[38C\x1b[30m" FULL "\x1b[97;42m  \x1b[93mA\x1b[97mnswer Database\x1b[9X"
    "\x1b[11H\x1b[44m\x1b[80X\x1b[38C\x1b[30m" FULL "\x1b[97;42m  \x1b[93mF\x1b[97mind Info in Database   "
    "\x1b[12H\x1b[44m\x1b[80X\x1b[38C\x1b[30m" FULL "\x1b[97;42m  \x1b[93mD\x1b[97melete Database\x1b[9X"
    "\x1b[13H\x1b[44m\x1b[80X\x1b[38C\x1b[30m" FULL "\x1b[97;42m  \x1b[93mESC\x1b[97m will Quit\x1b[11X"
    "\x1b[14H\x1b[44m\x1b[80X\x1b[38C\x1b[30m" FULL "\x1b[42m\x1b[26X"
    "\x1b[15H\x1b[44m\x1b[80X\x1b[38C" UPPER26
    "\x1b[16H\x1b[80X\x1b[17H\x1b[80X\x1b[18H\x1b[80X\x1b[19H\x1b[80X\x1b[20H\x1b[80X"
    "\x1b[21H\x1b[80X\x1b[22H\x1b[80X\x1b[23H\x1b[80X\x1b[24H\x1b[80X\x1b[25H\x1b[80X" LEAVE;

/* Every cell written, row after row, CR LF between rows; a blank takes whatever foreground is
 * set, since it looks the same in any. */
static const char kPlain[] =
    ENTER "\x1b[0;97;44m\x1b[H"
    B30 "\x1b[30m" LOWER "\x1b[97;41m Quillorant 2.1 \x1b[44m" B30 "   \r\n"
    B30 "\x1b[30m" UPPER16 B30 "    \r\n"
    B80 "\r\n" B80 "\r\n" B80 "\r\n" B80 "\r\n"
    B38 LOWER "\x1b[93;42m" OPTIONS "\x1b[44m" B15 "\r\n"
    B38 "\x1b[30m" FULL "\x1b[42m" B26 "\x1b[44m" B15 "\r\n"
    B38 FULL "\x1b[97;42m  \x1b[93mC\x1b[97monstruct Database      \x1b[44m" B15 "\r\n"
    B38 "\x1b[30m" FULL "\x1b[97;42m  \x1b[93mA\x1b[97mnswer Database         \x1b[44m" B15 "\r\n"
    B38 "\x1b[30m" FULL "\x1b[97;42m  \x1b[93mF\x1b[97mind Info in Database   \x1b[44m" B15 "\r\n"
    B38 "\x1b[30m" FULL "\x1b[97;42m  \x1b[93mD\x1b[97melete Database         \x1b[44m" B15 "\r\n"
    B38 "\x1b[30m" FULL "\x1b[97;42m  \x1b[93mESC\x1b[97m will Quit           \x1b[44m" B15 "\r\n"
    B38 "\x1b[30m" FULL "\x1b[42m" B26 "\x1b[44m" B15 "\r\n"
    B38 UPPER26 B15 " \r\n"
    B80 "\r\n" B80 "\r\n" B80 "\r\n" B80 "\r\n" B80 "\r\n"
    B80 "\r\n" B80 "\r\n" B80 "\r\n" B80 "\r\n" B80 LEAVE;

int main(int argc, char** argv) {
  const int bce = argc > 1 && strcmp(argv[1], "bce") == 0;
  struct termios raw;
  if (tcgetattr(0, &raw) == 0) {
    raw.c_lflag &= ~(tcflag_t)(ECHO | ICANON | IEXTEN);
    raw.c_iflag &= ~(tcflag_t)(ICRNL | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &raw);
  }
  if (bce) {
    if (write(1, kBce, sizeof kBce - 1) < 0) return 1;
  } else {
    if (write(1, kPlain, sizeof kPlain - 1) < 0) return 1;
  }
  char c;
  while (read(0, &c, 1) == 1) {
    if (write(1, &c, 1) != 1) return 1;
  }
  return 0;
}
