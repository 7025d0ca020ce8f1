// The message queue: one queue for the main thread's windows, posted to from any thread.
#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

#include "win_internal.h"
#include "win_testing.h"

namespace {

// Posted messages join one mutex-guarded deque; PeekMessageA scans it from the front and
// DispatchMessageA calls the window's procedure. Quit is a flag beside the deque, not an entry, so
// it is reported only when no queued message matches. PeekMessageA pumps SDL before it locks the
// queue, because pumping posts through PostMessageA, which takes the same non-recursive mutex.
struct Queue {
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<MSG> messages;
  bool quitPending = false;
  int quitCode = 0;
};

Queue& GetQueue() {
  static Queue* queue = new Queue;  // never destroyed: other threads may post during exit
  return *queue;
}

bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
  if (hwnd && m.hwnd != hwnd) return false;
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

}  // namespace

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd) {
    WinTables& t = WinGetTables();
    // This lock ends with the block, so the table mutex and the queue mutex are never held
    // together here.
    std::lock_guard lock(t.mutex);
    if (!t.windows.count(hwnd)) return FALSE;
  }
  Queue& q = GetQueue();
  {
    std::lock_guard lock(q.mutex);
    q.messages.push_back(MSG{hwnd, msg, wParam, lParam, timeGetTime(), {0, 0}});
  }
  q.posted.notify_all();
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  Queue& q = GetQueue();
  {
    std::lock_guard lock(q.mutex);
    q.quitPending = true;
    q.quitCode = exitCode;
  }
  q.posted.notify_all();
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return FALSE;
  WinPumpSdlEvents();
  Queue& q = GetQueue();
  std::lock_guard lock(q.mutex);
  for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
    if (!Matches(*it, hwnd, filterMin, filterMax)) continue;
    *msg = *it;
    if (removeFlags & PM_REMOVE) q.messages.erase(it);
    return TRUE;
  }
  bool quitWanted = (filterMin == 0 && filterMax == 0) || (WM_QUIT >= filterMin && WM_QUIT <= filterMax);
  // Quit belongs to no window, so a window filter holds it back. Without PM_REMOVE the flag stays
  // set and the next peek reports it again.
  if (q.quitPending && quitWanted && !hwnd) {
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, timeGetTime(), {0, 0}};
    if (removeFlags & PM_REMOVE) q.quitPending = false;
    return TRUE;
  }
  return FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  // Looked up again because the window may have gone since the message was taken; its message is
  // then dropped.
  WinWindowRecord* w = WinFindWindow(msg->hwnd);
  if (!w) return 0;
  return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

void WinPurgeMessages(HWND hwnd) {
  Queue& q = GetQueue();
  std::lock_guard lock(q.mutex);
  std::erase_if(q.messages, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
}

// Peeks on both sides of WM_QUIT (0x12): 0 to 0x11, then 0x13 upwards. The low range is retried
// after each dispatch, so a queued WM_CLOSE (0x10) runs before an older WM_KEYDOWN (0x100).
// Messages that handlers post are dispatched too before this returns.
bool WinDispatchPending() {
  bool any = false;
  MSG msg;
  // WM_QUIT is left pending for the loop that owns the run.
  while (PeekMessageA(&msg, nullptr, 0, WM_QUIT - 1, PM_REMOVE) ||
         PeekMessageA(&msg, nullptr, WM_QUIT + 1, 0xFFFFFFFF, PM_REMOVE)) {
    any = true;
    DispatchMessageA(&msg);
  }
  return any;
}

void WinWaitForMessage(int timeoutMs) {
  Queue& q = GetQueue();
  std::unique_lock lock(q.mutex);
  // Tested under the lock that wait_for releases as it sleeps, so a post cannot slip in between
  // unnoticed. The wait may also end early without a message, so callers must look at the queue
  // again.
  if (!q.messages.empty()) return;
  q.posted.wait_for(lock, std::chrono::milliseconds(timeoutMs));
}

void WinClearMessageQueue() {
  Queue& q = GetQueue();
  std::lock_guard lock(q.mutex);
  q.messages.clear();
  q.quitPending = false;
  q.quitCode = 0;
}

std::size_t WinQueuedMessageCount() {
  Queue& q = GetQueue();
  std::lock_guard lock(q.mutex);
  return q.messages.size();
}
