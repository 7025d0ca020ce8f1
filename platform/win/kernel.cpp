// Process exit, string comparison and the registry (which holds nothing).
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "win_api.h"

// Ends the process through the C library's exit handling, compares strings, and answers registry
// lookups as if no key existed.
void ExitProcess(UINT exitCode) {
  fflush(nullptr);
  std::exit(static_cast<int>(exitCode));
}

int lstrcmpiA(LPCSTR a, LPCSTR b) {
  // Null sorts before any string and two nulls are equal, so strcasecmp never receives null.
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  return strcasecmp(a, b);
}

LONG RegOpenKeyExA(HKEY, LPCSTR, DWORD, REGSAM, PHKEY result) {
  if (result) *result = nullptr;
  return ERROR_FILE_NOT_FOUND;
}

LONG RegQueryValueExA(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) {
  return ERROR_FILE_NOT_FOUND;
}

LONG RegCloseKey(HKEY key) { return key ? ERROR_SUCCESS : ERROR_INVALID_HANDLE; }
