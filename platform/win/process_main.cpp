// The process entry point: checks for a display, then runs the program's WinMain.
#include <cstdio>

#include "win_internal.h"

int main(int argc, char** argv) {
  (void)argc;
  if (!WinEnsureGtk()) {
    fprintf(stderr, "%s: no display available (DISPLAY is unset or cannot be opened)\n", argv[0]);
    return 1;
  }
  char commandLine[] = "";
  return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWNORMAL);
}
