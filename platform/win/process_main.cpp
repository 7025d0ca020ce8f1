// The process entry point: checks for a display, then runs the program's WinMain.
#include <csignal>
#include <cstdio>

#include "win_internal.h"

int main(int argc, char** argv) {
  (void)argc;
  // Ctrl+C and termination end the process as usual, even if a library took these signals
  // over during static initialisation (SDL does when its audio starts there).
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  if (!WinEnsureGtk()) {
    fprintf(stderr, "%s: no display available (DISPLAY is unset or cannot be opened)\n", argv[0]);
    return 1;
  }
  char commandLine[] = "";
  return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWNORMAL);
}
