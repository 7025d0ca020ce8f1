/*
 * Measures seconds since Start, and the interval between ticks, which stays the same until the
 * next Tick however often it is read. Start must come before the readings; after Stop the time
 * stands still.
 */
#include "timer.h"

#include "win_api.h"

namespace {

// The performance counter, or the millisecond clock when the counter cannot be read.
LONGLONG ClockReading() {
  LARGE_INTEGER count;
  if (QueryPerformanceCounter(&count)) return count.QuadPart;
  return static_cast<LONGLONG>(timeGetTime());
}

}  // namespace

// The frequency of 1000 suits the millisecond clock and is replaced when the performance counter
// reports its own.
CTimer::CTimer() : running(false), startCount(0), stopCount(0), frequency(1000), lastTickTime(0), tickInterval(0) {
  LARGE_INTEGER f;
  if (QueryPerformanceFrequency(&f)) frequency = f.QuadPart;
}

CTimer::~CTimer() {}

void CTimer::Start() {
  startCount = ClockReading();
  lastTickTime = 0;
  tickInterval = 0;
  running = true;
}

void CTimer::Stop() {
  if (!running) return;
  stopCount = ClockReading();
  running = false;
}

double CTimer::GetTime() {
  LONGLONG end = running ? ClockReading() : stopCount;
  return static_cast<double>(end - startCount) / static_cast<double>(frequency);
}

void CTimer::Tick() {
  float t = static_cast<float>(GetTime());
  // A tick at 5.00 and the next at 5.04 seconds give 0.04.
  tickInterval = t - lastTickTime;
  lastTickTime = t;
}

float CTimer::GetElapsed() { return tickInterval; }
