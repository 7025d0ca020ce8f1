// The process entry point: checks for a display, then runs the program's WinMain.
#include <csignal>
#include <cstdio>

#include "win_internal.h"

namespace {

// The program writes nothing that lasts: its temporary files go, then the signal ends the
// process as it would have without the handler (the disposition is reset on entry).
void OnEndingSignal(int sig) {
  WinRemoveTempFiles();
  raise(sig);
}

void HandleEndingSignals() {
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  // Installed after static initialisation, so they also replace whatever a library set then
  // (SDL does when its audio starts there).
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  HandleEndingSignals();
  if (!WinEnsureGtk()) {
    fprintf(stderr, "%s: no display available (DISPLAY is unset or cannot be opened)\n", argv[0]);
    return 1;
  }
  char commandLine[] = "";
  return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWNORMAL);
}
