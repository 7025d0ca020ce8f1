// The demo timer against a controllable clock.
#include <gtest/gtest.h>

#include "fake_clock.h"
#include "timer.h"

namespace {

// Each test installs its own clock, because the rate and the presence of a counter differ between
// them. Removal sits in TearDown so that it also runs after a failed assertion and the fake does
// not reach the next test.
class Timer : public ::testing::Test {
 protected:
  void TearDown() override { FakeClock::Remove(); }
};

}  // namespace

TEST_F(Timer, FirstElapsedIsZeroThenTheIntervalBetweenTheLastTwoTicks) {
  FakeClock::Install(1000);
  FakeClock::counter = 5000;
  CTimer timer;
  EXPECT_FALSE(timer.running);
  EXPECT_EQ(timer.frequency, 1000);
  timer.Start();
  EXPECT_FLOAT_EQ(timer.GetElapsed(), 0.0f);  // what the first update receives
  FakeClock::counter = 5040;
  EXPECT_DOUBLE_EQ(timer.GetTime(), 0.04);
  timer.Tick();
  EXPECT_FLOAT_EQ(timer.GetElapsed(), 0.04f);
  FakeClock::counter = 5100;
  // lastTickTime is counted from Start, (5100 - 5000) / 1000 = 0.1, while the elapsed value is the
  // gap to the previous tick, 0.1 - 0.04 = 0.06.
  timer.Tick();
  EXPECT_NEAR(timer.GetElapsed(), 0.06f, 1e-6);
  EXPECT_FLOAT_EQ(timer.lastTickTime, 0.1f);
}

TEST_F(Timer, AStoppedTimerKeepsItsTime) {
  FakeClock::Install(1000);
  CTimer timer;
  FakeClock::counter = 1000;
  timer.Start();
  FakeClock::counter = 3000;
  timer.Stop();
  EXPECT_FALSE(timer.running);
  FakeClock::counter = 9000;
  // (3000 - 1000) / 1000 = 2.0; the later reading of 9000 plays no part.
  EXPECT_DOUBLE_EQ(timer.GetTime(), 2.0);
  timer.Stop();  // a second stop changes nothing
  EXPECT_EQ(timer.stopCount, 3000);
  EXPECT_DOUBLE_EQ(timer.GetTime(), 2.0);
}

TEST_F(Timer, WithoutACounterItCountsMilliseconds) {
  FakeClock::Install(0, /*counterPresent=*/false);
  CTimer timer;
  EXPECT_EQ(timer.frequency, 1000);
  FakeClock::milliseconds = 0xFFFFF000u;  // widened with a zero high half: stays positive
  timer.Start();
  EXPECT_EQ(timer.startCount, 0xFFFFF000LL);
  // The sum is 0xFFFFF9C4, still below 32-bit wraparound.
  FakeClock::milliseconds = 0xFFFFF000u + 2500;
  EXPECT_DOUBLE_EQ(timer.GetTime(), 2.5);
}

TEST_F(Timer, TimeIsComputedInDoublePrecision) {
  FakeClock::Install(1000000000);
  CTimer timer;
  timer.Start();
  FakeClock::counter = (1LL << 40) + 1;  // about 1100 s, to the nanosecond
  EXPECT_DOUBLE_EQ(timer.GetTime(), static_cast<double>((1LL << 40) + 1) / 1e9);
}
