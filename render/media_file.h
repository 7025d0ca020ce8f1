// Locating the texture files that X materials name.
#pragma once

#include "win_types.h"

// Size of the buffers that LocateMediaFile writes.
inline constexpr int kMediaPathLength = 1024;

// count -1: the whole string with its terminator; another positive count: at most count
// characters (as strncpy), then destination[count - 1] = 0. NULL pointers or other counts copy
// nothing.
void CopyText(char* destination, const char* source, INT count);

// Writes the first existing file for fileName into destination (kMediaPathLength chars): its
// full path, its bare name in the current folder, or the SDK media folder plus the bare name.
// When none exists, destination receives fileName and the result is E_FAIL.
HRESULT LocateMediaFile(char* destination, const char* fileName);

// The SDK media folder from the registry with "\Media\" appended, or "" (always "" here).
const char* GetSdkMediaPath();
