// Message queue, classes, windows, procedures, user data, clocks and static-initialisation use.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "win_api.h"
#include "win_testing.h"

namespace {

// One recorded delivery to RecordingProc. lParam is left out, so tests that check it must read it
// from the MSG instead.
struct Call {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
};
// A function-local static is built on first use, so the log exists however early a window
// procedure runs. The tests in this process share it, and Queue::SetUp empties it.
std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}

// Records before passing the message on. DefWindowProcA can send further messages from inside the
// call, so logging first keeps the outer message ahead of the ones it causes, as with WM_CLOSE
// followed by WM_DESTROY.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Calls().push_back({hwnd, msg, wParam});
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The result is ignored and the class stays registered afterwards. Each test therefore passes its
// own name, because a name already taken is refused.
void RegisterRecordingClass(const char* name) {
  WNDCLASSEXA wc{};
  // Registration is refused when cbSize is wrong, so it must be set even though the rest of the
  // record may stay zero.
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = name;
  RegisterClassExA(&wc);
}

HWND MakeHiddenWindow(const char* cls) {
  return CreateWindowExA(0, cls, "hidden", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

// Picks one window's messages out of the shared log in order of arrival. Those sent during
// creation are included, because the procedure already receives the handle then.
std::vector<UINT> MessagesOf(HWND hwnd) {
  std::vector<UINT> out;
  for (const Call& c : Calls())
    if (c.hwnd == hwnd) out.push_back(c.msg);
  return out;
}

// Built before main, the way the music player builds its hidden window.
struct StaticUser {
  HWND hwnd = nullptr;
  BOOL posted = FALSE;
  DWORD thread = 0;
  // Runs during static initialisation, so results are stored in members for the StaticInit test to
  // check later. The order matters: the class must exist before the window, and the window before
  // its user data and the post.
  StaticUser() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "StaticInitClass";
    RegisterClassA(&wc);
    hwnd = CreateWindowExA(0, "StaticInitClass", "Z", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // The stored pointer stays valid because g_staticUser is a global that is never moved.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    posted = PostMessageA(hwnd, WM_APP + 7, 1, 2);
    thread = GetCurrentThreadId();
  }
};
StaticUser g_staticUser;

// Empties the queue and the log before a test and the queue again after it, so no posts leak from
// one test into the next.
class Queue : public ::testing::Test {
 protected:
  void SetUp() override {
    WinClearMessageQueue();
    Calls().clear();
  }
  void TearDown() override { WinClearMessageQueue(); }
};

}  // namespace

// Has to run before any Queue test, because that fixture's SetUp empties the queue holding the
// post made before main. It also uses up that post and destroys the window.
TEST(StaticInit, WindowsAndQueueWorkBeforeMain) {
  ASSERT_NE(g_staticUser.hwnd, nullptr);
  EXPECT_TRUE(g_staticUser.posted);
  EXPECT_EQ(GetWindowLongPtrA(g_staticUser.hwnd, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&g_staticUser));
  EXPECT_EQ(g_staticUser.thread, GetCurrentThreadId());
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, g_staticUser.hwnd, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_APP + 7);
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_EQ(msg.lParam, 2);
  EXPECT_TRUE(DestroyWindow(g_staticUser.hwnd));
  // A message-only window never starts SDL's video.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST_F(Queue, MessagesComeOutInOrderAndQuitComesLast) {
  RegisterRecordingClass("OrderClass");
  HWND hwnd = MakeHiddenWindow("OrderClass");
  ASSERT_NE(hwnd, nullptr);
  PostMessageA(hwnd, WM_APP + 1, 0, 0);
  // Posted between the two messages but delivered after both, since WM_QUIT waits until other
  // posts are drained. The exit code 3 travels in wParam.
  PostQuitMessage(3);
  PostMessageA(hwnd, WM_APP + 2, 0, 0);
  MSG msg;
  std::vector<UINT> seen;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    seen.push_back(msg.message);
    if (msg.message == WM_QUIT) {
      EXPECT_EQ(msg.wParam, 3u);
      // PeekMessageA returns true for WM_QUIT too, so the loop has to stop on the message itself.
      break;
    }
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(seen, (std::vector<UINT>{WM_APP + 1, WM_APP + 2, WM_QUIT}));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // the quit is taken once
  DestroyWindow(hwnd);
}

TEST_F(Queue, PeekWithoutRemoveLeavesTheMessageAndFiltersApply) {
  RegisterRecordingClass("FilterClass");
  HWND a = MakeHiddenWindow("FilterClass");
  HWND b = MakeHiddenWindow("FilterClass");
  PostMessageA(a, WM_APP + 1, 0, 0);
  PostMessageA(b, WM_APP + 2, 0, 0);
  MSG msg;
  // The queue holds a's message, then b's. Filtering by window skips the older one, and
  // PM_NOREMOVE leaves b's in place for the next call to take.
  ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_APP + 2);
  // The lowest and highest message numbers are both included, so this range matches just one
  // number. Zero for both, as below, means no filter.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_APP + 2, WM_APP + 2, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, b);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, a);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST_F(Queue, PostingFromManyThreadsLosesNothingAndKeepsEachThreadsOrder) {
  RegisterRecordingClass("ThreadClass");
  HWND hwnd = MakeHiddenWindow("ThreadClass");
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([=] {
      // wParam carries the thread's index and lParam its running count, so the reader can check
      // order within a thread while the threads interleave freely.
      for (int i = 0; i < kEach; ++i) PostMessageA(hwnd, WM_APP, t, i);
    });
  // Joining first matters: an empty queue ends the loop below, and that could happen while threads
  // were still posting.
  for (auto& th : threads) th.join();
  std::vector<int> next(kThreads, 0);
  MSG msg;
  int total = 0;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // next[t] is the count expected from thread t. A lost, repeated or swapped post breaks the
    // match at once, and the total must reach 4 * 2000 = 8000.
    ASSERT_EQ(msg.lParam, next[msg.wParam]) << "thread " << msg.wParam;
    ++next[msg.wParam];
    ++total;
  }
  EXPECT_EQ(total, kThreads * kEach);
  DestroyWindow(hwnd);
}

TEST_F(Queue, DestroyedWindowsTakeNoPostsAndLoseTheirQueuedMessages) {
  RegisterRecordingClass("GoneClass");
  HWND hwnd = MakeHiddenWindow("GoneClass");
  PostMessageA(hwnd, WM_APP, 0, 0);
  DestroyWindow(hwnd);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(PostMessageA(hwnd, WM_APP, 0, 0));
  EXPECT_EQ(WinQueuedMessageCount(), 0u);
  MSG msg{hwnd, WM_APP, 0, 0, 0, {}};
  EXPECT_EQ(DispatchMessageA(&msg), 0);  // ignored, no crash
  EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_USERDATA), 0);
}

TEST_F(Queue, CloseGoesThroughDefaultProcessingToDestroy) {
  RegisterRecordingClass("CloseClass");
  HWND hwnd = MakeHiddenWindow("CloseClass");
  // These two arrive during CreateWindowExA, sent straight to the procedure without passing
  // through the queue.
  EXPECT_EQ(MessagesOf(hwnd), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
  PostMessageA(hwnd, WM_CLOSE, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  DispatchMessageA(&msg);
  EXPECT_EQ(MessagesOf(hwnd), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(DestroyWindow(hwnd));
}

TEST(Classes, NamesAreCaseInsensitiveAndRegisteredOnce) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "CaseClass";
  EXPECT_NE(RegisterClassExA(&wc), 0);
  // Differs from the registered name in case alone, so it counts as a duplicate and the result is
  // 0.
  wc.lpszClassName = "CASECLASS";
  EXPECT_EQ(RegisterClassExA(&wc), 0);
  HWND hwnd = CreateWindowExA(0, "caseclass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_FALSE(UnregisterClassA("CaseClass", nullptr));  // a window still uses it
  DestroyWindow(hwnd);
  EXPECT_TRUE(UnregisterClassA("CaseClass", nullptr));
  EXPECT_FALSE(UnregisterClassA("CaseClass", nullptr));
  EXPECT_EQ(CreateWindowExA(0, "CaseClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
  // The name was freed above, so the zero size is the sole ground for refusal.
  wc.cbSize = 0;  // a malformed record is refused
  EXPECT_EQ(RegisterClassExA(&wc), 0);
}

TEST(Windows, UserDataAndProcedureAreKeptPerWindow) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "UserDataClass";
  RegisterClassA(&wc);
  HWND a = CreateWindowExA(0, "UserDataClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  HWND b = CreateWindowExA(0, "UserDataClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(a, b);
  EXPECT_EQ(SetWindowLongPtrA(a, GWLP_USERDATA, 0x1234), 0);
  // Returns the value being replaced. GWL_USERDATA and GWLP_USERDATA reach the same slot, so
  // 0x1234 comes back here.
  EXPECT_EQ(SetWindowLongPtrA(a, GWL_USERDATA, 0x5678), 0x1234);
  EXPECT_EQ(GetWindowLongPtrA(a, GWLP_USERDATA), 0x5678);
  EXPECT_EQ(GetWindowLongPtrA(b, GWLP_USERDATA), 0);
  EXPECT_EQ(GetWindowLongPtrA(a, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&DefWindowProcA));
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(Windows, CreationFailsWhenCreateReturnsMinusOne) {
  WNDCLASSA wc{};
  // Returning -1 from WM_CREATE makes CreateWindowExA give up and return null.
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    return m == WM_CREATE ? -1 : DefWindowProcA(h, m, w, l);
  };
  wc.lpszClassName = "RefusingClass";
  RegisterClassA(&wc);
  EXPECT_EQ(CreateWindowExA(0, "RefusingClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_TRUE(UnregisterClassA("RefusingClass", nullptr));  // nothing was left behind
}

namespace {
// The fake clocks are plain functions without a context argument, so they read their values from
// these globals.
std::atomic<LONGLONG> g_fakeCounter{0};
std::atomic<DWORD> g_fakeMs{0};
BOOL FakeCounter(LARGE_INTEGER* c) {
  c->QuadPart = g_fakeCounter;
  return TRUE;
}
DWORD FakeMs() { return g_fakeMs; }
}  // namespace

TEST(Clocks, CounterIsMonotonicNanosecondsAndMillisecondsAgree) {
  LARGE_INTEGER f, a, b;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_EQ(f.QuadPart, 1000000000LL);
  ASSERT_TRUE(QueryPerformanceCounter(&a));
  DWORD ms0 = timeGetTime();
  Sleep(30);
  ASSERT_TRUE(QueryPerformanceCounter(&b));
  DWORD ms1 = timeGetTime();
  EXPECT_GE(b.QuadPart - a.QuadPart, 30000000LL);
  // Unsigned subtraction stays right when the millisecond count wraps: 0x0000000E - 0xFFFFFFF0 is
  // 30.
  EXPECT_GE(ms1 - ms0, 29u);
  // Both clocks count the same time.
  EXPECT_LE(static_cast<LONGLONG>(ms1 - ms0), (b.QuadPart - a.QuadPart) / 1000000 + 2);
}

TEST(Clocks, TestSourceReplacesAndRestores) {
  // The null middle entry leaves the frequency as it was.
  WinClockSource source{FakeCounter, nullptr, FakeMs};
  WinSetClockSource(&source);
  g_fakeCounter = 42;
  g_fakeMs = 0xFFFFFFF0u;
  LARGE_INTEGER c, f;
  QueryPerformanceCounter(&c);
  QueryPerformanceFrequency(&f);
  EXPECT_EQ(c.QuadPart, 42);
  EXPECT_EQ(f.QuadPart, 1000000000LL);  // not replaced
  EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
  // Null brings the built-in clocks back, so later tests don't read the fakes.
  WinSetClockSource(nullptr);
  QueryPerformanceCounter(&c);
  EXPECT_NE(c.QuadPart, 42);
}

TEST(Kernel, StringsAndRegistry) {
  EXPECT_EQ(lstrcmpiA("Torus01", "TORUS01"), 0);
  // Case must be folded for this to hold: by raw bytes 'a' (97) sorts after 'A' (65), but folded,
  // 'c' comes before 'd'.
  EXPECT_LT(lstrcmpiA("abc", "ABD"), 0);
  EXPECT_GT(lstrcmpiA("b", "A"), 0);
  // Starts non-null so the check below proves that a failed open clears the handle.
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Anything", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  BYTE data[8];
  DWORD size = sizeof data;
  EXPECT_EQ(RegQueryValueExA(HKEY_LOCAL_MACHINE, "Value", nullptr, nullptr, data, &size), ERROR_FILE_NOT_FOUND);
}

TEST(Kernel, ExitProcessRunsExitProcessingWithTheCode) {
  // The block runs in a child process, so ExitProcess ends that child and the parent checks its
  // exit code and stderr.
  EXPECT_EXIT(
      {
        atexit([] { fputs("exit processing ran\n", stderr); });
        ExitProcess(7);
      },
      ::testing::ExitedWithCode(7), "exit processing ran");
}

namespace {
INT_PTR CALLBACK NeverCalled(HWND, UINT, WPARAM, LPARAM) {
  fputs("dialog procedure called\n", stderr);
  return 0;
}
}  // namespace

TEST(NoDisplay, MessageBoxesAndDialogsSayWhyAndReturnAFailure) {
  // The variables are unset in the child alone. Exit code 3 means MessageBoxA returned 0. The line
  // break in the text is printed as a space, which gives the two spaces after "Device,".
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        int r = MessageBoxA(nullptr, "Error creating Directx Device, \nApplication will now exit!",
                            "D3Kestrin Engine Error", MB_OK);
        std::exit(r == 0 ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "D3Kestrin Engine Error: Error creating Directx Device,  Application will now exit!");

  static const WinDialogItem items[] = {{1, "BUTTON", "OK", 10, 10, 50, 14, WS_CHILD | WS_VISIBLE}};
  static const WinDialogTemplate tpl = {"Lonely", DS_CENTER, 0, 0, 100, 50, "MS Shell Dlg", 8, items, 1};
  static const WinResourceEntry table[] = {{nullptr, 500, 5, &tpl, sizeof tpl}};
  // The child registers the template, so id 500 is found and the failure comes from the missing
  // display. Id 501 below is in no table here.
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        WinAddResources(table, 1);
        INT_PTR r = DialogBoxParamA(nullptr, MAKEINTRESOURCE(500), nullptr, NeverCalled, 0);
        std::exit(r == -1 ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "Lonely: no display");
  // A template that does not exist fails the same way, display or not.
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(501), nullptr, NeverCalled, 0), -1);
}
