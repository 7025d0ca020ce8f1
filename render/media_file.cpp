/*
 * Finds a file by trying a fixed list of places and copying the first path that opens.
 * LocateMediaFile tries the full path, then the bare name, then the folder from GetSdkMediaPath,
 * which asks the registry once and remembers the answer.
 */
#include "media_file.h"

#include <cstdio>
#include <cstring>

#include "win_api.h"

void CopyText(char* destination, const char* source, INT count) {
  if (!destination || !source || count == 0) return;
  if (count == -1) {
    std::strcpy(destination, source);
  } else if (count > 0) {
    // strncpy adds no terminator when the source fills the count, so the last place is
    // overwritten: "hello" with count 4 becomes "hel".
    std::strncpy(destination, source, static_cast<std::size_t>(count));
    destination[count - 1] = '\0';
  }
}

namespace {

// A file that exists but can't be opened for reading counts as absent, and so does a folder.
bool FileExists(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

}  // namespace

HRESULT LocateMediaFile(char* destination, const char* fileName) {
  if (!destination || !fileName) return E_INVALIDARG;
  char fullPath[kMediaPathLength];
  char* filePart = nullptr;
  const DWORD length = GetFullPathNameA(fileName, kMediaPathLength, fullPath, &filePart);
  // When the buffer is too small the call returns the size it needs, so a large value means
  // fullPath holds no usable path.
  if (length == 0 || length >= static_cast<DWORD>(kMediaPathLength)) return E_FAIL;
  if (FileExists(fullPath)) {
    CopyText(destination, fullPath, kMediaPathLength);
    return S_OK;
  }
  if (filePart && *filePart) {
    if (FileExists(filePart)) {
      CopyText(destination, filePart, kMediaPathLength);
      return S_OK;
    }
    char sdkPath[kMediaPathLength];
    const int n = std::snprintf(sdkPath, sizeof sdkPath, "%s%s", GetSdkMediaPath(), filePart);
    // snprintf returns the length it wanted to write, so this rejects a path that was cut short.
    if (n > 0 && n < kMediaPathLength && FileExists(sdkPath)) {
      CopyText(destination, sdkPath, kMediaPathLength);
      return S_OK;
    }
  }
  CopyText(destination, fileName, kMediaPathLength);
  return E_FAIL;
}

const char* GetSdkMediaPath() {
  // The text read is at most 259 characters; the 7 of the suffix and a terminator make 267, within
  // the 268 bytes.
  static char path[MAX_PATH + 8] = "";
  static bool read = false;
  if (read) return path;
  // Set before the registry is opened, so a failed lookup is not repeated either.
  read = true;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\DirectX SDK", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return path;
  DWORD size = MAX_PATH;
  DWORD type = 0;
  if (RegQueryValueExA(key, "DX81SDK Samples Path", nullptr, &type,
                       reinterpret_cast<BYTE*>(path), &size) == ERROR_SUCCESS) {
    // Registry strings may be stored without a terminator, and strcat needs one.
    path[size < MAX_PATH ? size : MAX_PATH - 1] = '\0';
    std::strcat(path, "\\Media\\");
  } else {
    path[0] = '\0';
  }
  RegCloseKey(key);
  return path;
}
