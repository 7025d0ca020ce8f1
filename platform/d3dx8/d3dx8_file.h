// Whole-file reads for the loaders that take a file name.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "win_api.h"

namespace d3dx8file {

// Reads a regular file in full. A folder, a FIFO or device, a missing, unreadable or empty file,
// and a file that changes size while it is read all give false; nothing throws.
inline bool ReadWholeFile(const char* name, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!name) return false;
  const HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  bool ok = size != INVALID_FILE_SIZE && high == 0 && size > 0;
  if (ok) {
    try {
      // One byte more than the size: a file that grew meanwhile is caught too.
      out.resize(size + std::size_t{1});
      DWORD read = 0;
      ok = ReadFile(file, out.data(), size + 1, &read, nullptr) && read == size;
      out.resize(ok ? size : 0);
    } catch (const std::bad_alloc&) {
      ok = false;
      out.clear();
    }
  }
  CloseHandle(file);
  return ok;
}

}  // namespace d3dx8file
