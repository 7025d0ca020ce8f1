// The demo timer: seconds since Start, and the interval between the last two ticks.
#pragma once

#include "win_types.h"

class CTimer {
 public:
  CTimer();
  ~CTimer();

  void Start();
  void Stop();
  void Tick();
  double GetTime();
  float GetElapsed();

  bool running;
  LONGLONG startCount;
  LONGLONG stopCount;
  LONGLONG frequency;
  float lastTickTime;
  float tickInterval;
};
