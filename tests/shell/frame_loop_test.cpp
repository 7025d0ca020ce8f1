// The message loop's pacing against a controllable clock, with recording stand-ins for the
// scene update and render.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "demo_shell.h"
#include "fake_clock.h"

namespace {

struct Event {
  char kind;           // 'U' update, 'R' render, 'M' message
  LONGLONG clock;      // counter value when it happened
  LONGLONG deadline;   // g_nextFrameTime at that moment
};
std::vector<Event> g_events;
std::function<void()> g_onUpdate, g_onRender;
int g_rendersUntilQuit = 0;

LONGLONG Now() { return g_useCounter ? FakeClock::counter : static_cast<LONGLONG>(FakeClock::milliseconds); }

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg >= WM_APP) {
    g_events.push_back({'M', Now(), g_nextFrameTime});
    if (wParam > 0) PostMessageA(hwnd, WM_APP, wParam - 1, 0);  // a steady stream
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Every read of the clock moves it on by one unit, so the spinning loop always gets somewhere.
BOOL TickingCounter(LARGE_INTEGER* c) {
  c->QuadPart = ++FakeClock::counter;
  return TRUE;
}
DWORD TickingMilliseconds() { return ++FakeClock::milliseconds; }

class FrameLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    WinClearMessageQueue();
    g_events.clear();
    g_onUpdate = g_onRender = nullptr;
    g_rendersUntilQuit = 0;
    g_useCounter = 0;
    g_counterFrequency = 0;
    g_framePeriod = 40;
    g_nextFrameTime = 0;
    g_updatePending = 1;
    g_running = 1;
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "FrameLoopTest";
    RegisterClassA(&wc);
    hwnd_ = CreateWindowExA(0, "FrameLoopTest", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(hwnd_);
    UnregisterClassA("FrameLoopTest", nullptr);
    FakeClock::Remove();
    WinClearMessageQueue();
  }
  void UseTickingClock(LONGLONG frequency, bool counter = true) {
    FakeClock::Install(frequency, counter);
    static const WinClockSource ticking{TickingCounter, FakeClock::Frequency, TickingMilliseconds};
    static const WinClockSource tickingMs{FakeClock::Counter, FakeClock::Frequency, TickingMilliseconds};
    WinSetClockSource(counter ? &ticking : &tickingMs);
  }
  std::vector<Event> Renders() const {
    std::vector<Event> out;
    for (const Event& e : g_events)
      if (e.kind == 'R') out.push_back(e);
    return out;
  }
  std::string Kinds() const {
    std::string s;
    for (const Event& e : g_events) s += e.kind;
    return s;
  }
  HWND hwnd_ = nullptr;
};

}  // namespace

void UpdateCurrentScene() {
  g_events.push_back({'U', Now(), g_nextFrameTime});
  if (g_onUpdate) g_onUpdate();
}

void RenderCurrentScene() {
  g_events.push_back({'R', Now(), g_nextFrameTime});
  if (g_onRender) g_onRender();
  if (--g_rendersUntilQuit == 0) PostQuitMessage(0);
}

TEST_F(FrameLoop, ThePeriodIsTheFrequencyOverTwentyFiveTruncatedOrFortyMilliseconds) {
  struct Case {
    bool counter;
    LONGLONG frequency;
    LONGLONG counterNow;
    DWORD msNow;
    int useCounter;
    DWORD period;
    LONGLONG deadline;
  } cases[] = {
      {true, 1000000000, 777, 5, 1, 40000000, 777},
      {true, 1000024, 10, 5, 1, 40000, 10},         // 40000.96 truncated
      {true, 3579545, 0, 5, 1, 143181, 0},          // 143181.8 truncated
      {false, 0, 99, 0xFFFFFFF0u, 0, 40, 0xFFFFFFF0LL},  // widened, zero high half
  };
  for (const Case& c : cases) {
    FakeClock::Install(c.frequency, c.counter);
    FakeClock::counter = c.counterNow;
    FakeClock::milliseconds = c.msNow;
    g_useCounter = 0;
    g_framePeriod = 40;
    StartFrameClock();
    EXPECT_EQ(g_useCounter, c.useCounter) << c.frequency;
    EXPECT_EQ(g_framePeriod, c.period) << c.frequency;
    EXPECT_EQ(g_nextFrameTime, c.deadline) << c.frequency;
    if (c.counter) {
      EXPECT_EQ(g_counterFrequency, c.frequency);
    }
  }
}

TEST_F(FrameLoop, TheFirstIdlePassUpdatesAndRendersThenTheyAlternate) {
  UseTickingClock(2500);  // period 100
  StartFrameClock();
  g_rendersUntilQuit = 4;
  EXPECT_EQ(RunMessageLoop(), 0);
  std::string kinds = Kinds();
  EXPECT_EQ(kinds, "URURURUR");
  std::vector<Event> r = Renders();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_LE(r[0].clock, 3);  // at once: the deadline was set before
  // After that the renders follow the 100-count grid from the first deadline.
  EXPECT_EQ(r[1].deadline, r[0].deadline + 100);
  EXPECT_EQ(r[2].deadline, r[1].deadline + 100);
  for (size_t i = 1; i < r.size(); ++i) EXPECT_GT(r[i].clock, r[i].deadline);
}

TEST_F(FrameLoop, ALateRenderMovesTheDeadlineToOnePeriodAfterItsOwnSample) {
  UseTickingClock(2500);  // period 100
  StartFrameClock();      // deadline = 1
  // The first render takes 350 counts: the next deadline (101) has fallen behind the sample.
  int renders = 0;
  g_onRender = [&] {
    if (renders++ == 0) FakeClock::counter += 350;
  };
  g_rendersUntilQuit = 3;
  RunMessageLoop();
  std::vector<Event> r = Renders();
  ASSERT_EQ(r.size(), 3u);
  LONGLONG firstSample = r[0].clock;  // the loop's own sample before the render
  EXPECT_EQ(r[1].deadline, 101);      // deadline + period
  LONGLONG secondSample = r[1].clock;
  // The second render came right away (101 had passed), sampled after the slow frame; its
  // successor waits one whole period from that sample, no burst of frames follows.
  EXPECT_GT(secondSample, firstSample + 350);
  EXPECT_EQ(r[2].deadline, secondSample + 100);
  EXPECT_GT(r[2].clock, secondSample + 100);
}

TEST_F(FrameLoop, ARenderLessThanOnePeriodLateKeepsTheGrid) {
  UseTickingClock(2500);  // period 100
  StartFrameClock();      // deadline = 1
  int renders = 0;
  g_onRender = [&] {
    if (renders++ == 0) FakeClock::counter += 150;  // 150 late: behind 101, not behind 201
  };
  g_rendersUntilQuit = 4;
  RunMessageLoop();
  std::vector<Event> r = Renders();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[1].deadline, 101);
  EXPECT_EQ(r[2].deadline, 201);  // old deadline plus one period, although r[1] was late
  EXPECT_EQ(r[3].deadline, 301);
  EXPECT_LT(r[2].clock - r[1].clock, 100);  // so the next render followed without a full wait
}

TEST_F(FrameLoop, MessagesGoBeforeUpdatesAndRenders) {
  UseTickingClock(2500);
  StartFrameClock();
  // Three queued messages, the last of which keeps a stream of four more coming.
  PostMessageA(hwnd_, WM_APP, 0, 0);
  PostMessageA(hwnd_, WM_APP, 0, 0);
  PostMessageA(hwnd_, WM_APP, 4, 0);
  g_rendersUntilQuit = 2;
  // A message posted during an update waits: the same idle pass goes on to its render.
  g_onUpdate = [&] {
    if (Renders().empty()) PostMessageA(hwnd_, WM_APP, 0, 0);
  };
  RunMessageLoop();
  EXPECT_EQ(Kinds(), "MMMMMMMURMUR");
}

TEST_F(FrameLoop, TheMillisecondClockPacesWithoutACounter) {
  UseTickingClock(0, /*counter=*/false);
  StartFrameClock();
  EXPECT_EQ(g_framePeriod, 40u);
  g_rendersUntilQuit = 3;
  RunMessageLoop();
  std::vector<Event> r = Renders();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1].deadline, r[0].deadline + 40);
  EXPECT_EQ(r[2].deadline, r[1].deadline + 40);
}

TEST_F(FrameLoop, NothingRunsUntilTheShowIsRunningAndTheQuitCodeIsReturned) {
  UseTickingClock(2500);
  StartFrameClock();
  g_running = 0;
  PostMessageA(hwnd_, WM_APP, 0, 0);
  EXPECT_EQ(RunMessageLoop(), 0);
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(WinQueuedMessageCount(), 1u);  // not even messages were taken

  g_running = 1;
  WinClearMessageQueue();
  g_onRender = [] { PostQuitMessage(9); };
  EXPECT_EQ(RunMessageLoop(), 9);
}
