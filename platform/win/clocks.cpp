// Clocks: a monotonic nanosecond counter and a 32-bit millisecond count, behind a test seam.
#include <atomic>
#include <ctime>

#include "win_api.h"
#include "win_testing.h"

namespace {

// Null selects the real clock. Only the pointer is stored, so an installed source has to outlive
// its use.
std::atomic<const WinClockSource*>& Source() {
  static std::atomic<const WinClockSource*> source{nullptr};
  return source;
}

LONGLONG MonotonicNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<LONGLONG>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace

void WinSetClockSource(const WinClockSource* source) { Source().store(source); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  const WinClockSource* s = Source().load();
  // Each hook is optional: a source without this one falls through to the real clock.
  if (s && s->counter) return s->counter(count);
  if (!count) return FALSE;
  count->QuadPart = MonotonicNanoseconds();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  const WinClockSource* s = Source().load();
  if (s && s->frequency) return s->frequency(frequency);
  if (!frequency) return FALSE;
  // Matches the nanosecond counter: 2,500,000 counts are 2.5 ms.
  frequency->QuadPart = 1000000000LL;
  return TRUE;
}

DWORD timeGetTime() {
  const WinClockSource* s = Source().load();
  if (s && s->milliseconds) return s->milliseconds();
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days.
  return static_cast<DWORD>(MonotonicNanoseconds() / 1000000LL);
}

void Sleep(DWORD milliseconds) {
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // An interrupted nanosleep writes the time left into ts, so the next turn sleeps only the
  // remainder.
  while (nanosleep(&ts, &ts) != 0) {
  }
}
