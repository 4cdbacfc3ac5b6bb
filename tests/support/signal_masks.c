/* signal_masks: a program for the hand-over tests to start. It writes the signal lines of its
 * /proc status (blocked, pending, ignored, caught) to the file SIGNAL_MASKS_FILE names, as it
 * finds them at its start, and ends. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void) {
  const char* name = getenv("SIGNAL_MASKS_FILE");
  if (name == NULL) return 2;
  FILE* status = fopen("/proc/self/status", "r");
  if (status == NULL) return 3;
  char path[4096];
  snprintf(path, sizeof path, "%s.part", name);
  FILE* out = fopen(path, "w");
  if (out == NULL) return 4;
  char line[512];
  while (fgets(line, sizeof line, status) != NULL) {
    if (strncmp(line, "Sig", 3) == 0 || strncmp(line, "ShdPnd", 6) == 0) fputs(line, out);
  }
  fclose(status);
  if (fclose(out) != 0) return 5;
  return rename(path, name) == 0 ? 0 : 6; /* whole, or not there */
}
