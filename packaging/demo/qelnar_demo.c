/* Builds against the installed telnet library alone, as any other program
 * would:  cc qelnar_demo.c $(pkg-config --cflags --libs qelnar)
 * Connects to HOST PORT, prints the first line the peer sends and exits 0;
 * 1 when the connection or the wait fails. */
#include <qelnar.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define DEMO_MESSAGE (MW_USER + 1)

static char line[512];
static int length;
static int done;

static intptr_t demo_proc(mw_window window, unsigned message, uintptr_t wparam, intptr_t lparam) {
  if (message != DEMO_MESSAGE) return mw_def_window_proc(window, message, wparam, lparam);
  if (lparam != 0) {
    done = -1; /* closed or failed before a whole line came */
    return 0;
  }
  int n = tnet_read((tnet_handle)wparam, line + length, (int)sizeof line - 1 - length);
  if (n < 0) {
    done = -1;
    return 0;
  }
  length += n;
  line[length] = '\0';
  if (strchr(line, '\n') || length == (int)sizeof line - 1) done = 1;
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: qelnar_demo HOST PORT\n");
    return 2;
  }
  mw_window window = mw_create_window(demo_proc, NULL);
  tnet_handle h = tnet_open(window, argv[1], (unsigned)atoi(argv[2]), "", DEMO_MESSAGE);
  if (h == 0) {
    fprintf(stderr, "qelnar_demo: cannot connect (error %d)\n", tnet_error());
    return 1;
  }
  for (int waited = 0; !done && waited < 10000; waited += 100) mw_pump(100);
  tnet_close(h);
  mw_destroy_window(window);
  if (done != 1) {
    fprintf(stderr, "qelnar_demo: no line came\n");
    return 1;
  }
  fputs(line, stdout);
  return 0;
}
