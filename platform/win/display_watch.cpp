// The end of the process when the X display goes away.
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "win_internal.h"

namespace {

// Xlib's I/O error handler must not return. Nothing of the display is usable any more, so the
// exit processing (which destroys windows) is skipped.
int OnDisplayLost(Display*) {
  WinRemoveTempFiles();
  std::fprintf(stderr, "%s: lost the connection to the display\n", program_invocation_short_name);
  _exit(1);
}

}  // namespace

void WinWatchDisplay() { XSetIOErrorHandler(OnDisplayLost); }
