// Test seams of the Windows-style layer. The program itself never calls these.
#pragma once

#include <cstddef>

#include "win_resources.h"
#include "win_types.h"

// Replaces the clocks behind QueryPerformanceCounter/Frequency and timeGetTime. A null function
// keeps the real one; a null source restores all three.
struct WinClockSource {
  BOOL (*counter)(LARGE_INTEGER* count);
  BOOL (*frequency)(LARGE_INTEGER* frequency);
  DWORD (*milliseconds)();
};
void WinSetClockSource(const WinClockSource* source);

// Adds resources that FindResourceA finds in addition to the embedded ones (checked first). The
// table must outlive its use; a null table removes every added one.
void WinAddResources(const WinResourceEntry* entries, std::size_t count);

// Removes every queued message and a pending quit.
void WinClearMessageQueue();

// Number of messages waiting in the queue (WM_QUIT not counted).
std::size_t WinQueuedMessageCount();
