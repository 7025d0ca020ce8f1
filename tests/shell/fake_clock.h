// A controllable frame clock for the shell's tests: the counter, its frequency and the
// millisecond clock are plain values the test sets.
#pragma once

#include "win_testing.h"

struct FakeClock {
  static inline LONGLONG counter = 0;
  static inline LONGLONG frequency = 1000;
  static inline bool hasCounter = true;
  static inline DWORD milliseconds = 0;

  static BOOL Counter(LARGE_INTEGER* c) {
    if (!hasCounter) return FALSE;
    c->QuadPart = counter;
    return TRUE;
  }
  static BOOL Frequency(LARGE_INTEGER* f) {
    if (!hasCounter) return FALSE;
    f->QuadPart = frequency;
    return TRUE;
  }
  static DWORD Milliseconds() { return milliseconds; }

  static void Install(LONGLONG freq, bool counterPresent = true) {
    counter = 0;
    milliseconds = 0;
    frequency = freq;
    hasCounter = counterPresent;
    static const WinClockSource source{Counter, Frequency, Milliseconds};
    WinSetClockSource(&source);
  }
  static void Remove() { WinSetClockSource(nullptr); }
};
