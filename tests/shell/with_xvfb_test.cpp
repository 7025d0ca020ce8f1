// The private X server of scripts/with-xvfb keeps taking connections while other clients come
// and go: a test that polls with short-lived connections must not make the program's fail.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool ConnectOnce() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XSync(d, False);
  XCloseDisplay(d);
  return true;
}

TEST(WithXvfb, ConnectionsSucceedWhileTheLastClientKeepsLeaving) {
  constexpr int kRounds = 1500;
  const pid_t churn = fork();
  ASSERT_GE(churn, 0);
  if (churn == 0) {
    for (int i = 0; i < kRounds; ++i) ConnectOnce();
    _exit(0);
  }
  int failed = 0;
  for (int i = 0; i < kRounds; ++i) failed += !ConnectOnce();
  int status = 0;
  waitpid(churn, &status, 0);
  EXPECT_EQ(failed, 0) << "of " << kRounds << " connections";
}

}  // namespace
