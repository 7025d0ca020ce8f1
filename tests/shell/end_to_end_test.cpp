// The real program under its own Xvfb, used as a person would: the setup dialog, the window,
// Escape, the close box; and what it does without a display.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ui_driver.h"  // after GoogleTest: Xlib defines macros that clash with it

namespace {

constexpr const char* kSetup = "D3Kestrin Setup";
constexpr const char* kMain = "D3Kestrin Lumenrig v2.5.2";

class Program {
 public:
  // Starts the program with a private temporary folder; stderr goes to a file.
  explicit Program(bool withDisplay = true) {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/lr-e2e-XXXXXX";
    tmp_ = mkdtemp(tmpl);
    errPath_ = tmp_ + "/stderr.txt";
    pid_ = fork();
    if (pid_ == 0) {
      // These settings are made after the fork and so affect the child alone. TMPDIR leads the
      // program's temporary files into the folder that TempFiles lists, and the dummy driver
      // removes the need for a sound device.
      setenv("TMPDIR", tmp_.c_str(), 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      if (!withDisplay) unsetenv("DISPLAY");
      int fd = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      execl(LR_PROGRAM, LR_PROGRAM, static_cast<char*>(nullptr));
      // Reached when execl fails. _exit ends the child without running the exit handlers and
      // buffer flushes inherited from the test process, and WaitExit then reports 127.
      _exit(127);
    }
  }
  // Also runs when an ASSERT leaves a test early, so no program outlives its test. A process that
  // WaitExit has already reaped is not signalled, because its pid may by then belong to another
  // process.
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::string cmd = "rm -rf '" + tmp_ + "'";
    (void)system(cmd.c_str());
  }
  // Exit code once the process has ended within `seconds`; -1 if it is still running, -2 if it
  // was killed by a signal.
  void Signal(int sig) { kill(pid_, sig); }
  // Polls about every 50 ms without blocking. After a -1 it can be called again, as the Escape
  // test does; once the process is reaped, the code is kept and later calls return it at once.
  int WaitExit(double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!exited_) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        exited_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        break;
      }
      if (std::chrono::steady_clock::now() >= end) return -1;
      UiDriver::Pause(50);
    }
    return code_;
  }
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> out;
    if (DIR* d = opendir(tmp_.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        // The stderr file is the harness's own, so it is left out and the list holds what the
        // program itself created.
        if (n != "." && n != ".." && n != "stderr.txt") out.push_back(n);
      }
      closedir(d);
    }
    return out;
  }
  std::string Stderr() const {
    std::string s;
    FILE* f = fopen(errPath_.c_str(), "r");
    if (!f) return s;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
  }

 private:
  std::string tmp_, errPath_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int code_ = -1;
};

// Number of pixels of the window that are not black.
long LitPixels(unsigned long window) {
  Display* d = UiDriver::Connect();
  if (!d) return 0;
  XWindowAttributes a;
  long lit = 0;
  if (XGetWindowAttributes(d, window, &a)) {
    if (XImage* img = XGetImage(d, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap)) {
      // Samples every second pixel in both directions, so the result is about a quarter of the
      // true number: a fully lit 640 by 480 window gives 320 * 240 = 76800. The mask leaves the
      // top byte of a pixel out of the comparison.
      for (int y = 0; y < a.height; y += 2)
        for (int x = 0; x < a.width; x += 2)
          if ((XGetPixel(img, x, y) & 0xffffff) != 0) ++lit;
      XDestroyImage(img);
    }
  }
  return lit;
}

// Unticks "Fullscreen" and presses "Go!" with the pointer; returns the main window.
unsigned long StartWindowed() {
  unsigned long setup = UiDriver::WaitWindow(kSetup, 20);
  if (!setup) return 0;
  UiDriver::Pause(200);
  int w = 0, h = 0;
  UiDriver::Size(setup, &w, &h);
  // Click positions are scaled to the actual dialog size. For a width of 324, x is 37 * 324 / 162
  // = 74. Multiplying before dividing matters, as 37 / 162 alone would be 0 in integers.
  UiDriver::Click(setup, 37 * w / 162, 39 * h / 93);  // "Fullscreen"
  UiDriver::Pause(100);
  UiDriver::Click(setup, 32 * w / 162, 79 * h / 93);  // "Go!"
  return UiDriver::WaitWindow(kMain, 30);
}

// Waits until the window shows something other than black.
bool Draws(unsigned long window) {
  // With 100 ms between tries this waits at least 30 seconds before giving up. The threshold of
  // 100 counts sampled pixels, so a few stray lit ones do not pass as drawing.
  for (int i = 0; i < 300; ++i) {
    if (LitPixels(window) > 100) return true;
    UiDriver::Pause(100);
  }
  return false;
}

void PointerInto(unsigned long window) {
  UiDriver::Run("xdotool mousemove --window " + std::to_string(window) + " 200 150");
}

}  // namespace

TEST(EndToEnd, WindowedRunDrawsAndEndsOnEscapeReleaseOnly) {
  Program program;
  unsigned long main = StartWindowed();
  ASSERT_NE(main, 0u) << program.Stderr();
  EXPECT_FALSE(UiDriver::Visible(kSetup));
  EXPECT_TRUE(Draws(main));
  std::vector<std::string> files;
  // Looks up to 300 times, 100 ms apart, and stops at the first sign of a file, because the music
  // file need not exist yet when the first picture appears.
  for (int i = 0; i < 300 && files.empty(); ++i, UiDriver::Pause(100)) files = program.TempFiles();
  ASSERT_EQ(files.size(), 1u) << "the music is played from one temporary file";
  // rfind with position 0 can match at the start alone, so this checks that the name begins with
  // "sou".
  EXPECT_EQ(files[0].rfind("sou", 0), 0u) << files[0];
  PointerInto(main);

  UiDriver::KeyDown("Escape");
  // Here -1 is the wanted result: the process is still running two seconds after the press. The
  // key stays down until KeyUp, which must then end the run with code 0.
  EXPECT_EQ(program.WaitExit(2.0), -1) << "a press alone does not end the run";
  EXPECT_TRUE(UiDriver::Visible(kMain));
  UiDriver::KeyUp("Escape");
  EXPECT_EQ(program.WaitExit(20), 0) << program.Stderr();
  EXPECT_TRUE(program.TempFiles().empty()) << "the temporary music file is deleted";
}

TEST(EndToEnd, TheCloseBoxEndsTheRun) {
  Program program;
  unsigned long main = StartWindowed();
  ASSERT_NE(main, 0u) << program.Stderr();
  EXPECT_TRUE(Draws(main));
  UiDriver::CloseBox(main);
  EXPECT_EQ(program.WaitExit(20), 0) << program.Stderr();
  EXPECT_TRUE(program.TempFiles().empty());
}

TEST(EndToEnd, ClosingTheSetupDialogEndsWithCodeZeroAndNoWindow) {
  Program program;
  unsigned long setup = UiDriver::WaitWindow(kSetup, 20);
  ASSERT_NE(setup, 0u) << program.Stderr();
  UiDriver::Pause(200);
  UiDriver::CloseBox(setup);
  EXPECT_EQ(program.WaitExit(10), 0) << program.Stderr();
  EXPECT_FALSE(UiDriver::Visible(kMain));
}

TEST(EndToEnd, WithoutADisplayOneLineOnStderrAndAFailureCode) {
  Program program(/*withDisplay=*/false);
  int code = program.WaitExit(10);
  // Greater than 0 rules out a clean exit as well as -1 for still running and -2 for death by a
  // signal.
  EXPECT_GT(code, 0);
  std::string err = program.Stderr();
  EXPECT_NE(err.find("no display"), std::string::npos) << err;
  // The first newline must be the last character, which means exactly one line. On empty text both
  // sides would be npos and agree, so the search for "no display" above is what rules that out.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "exactly one line: " << err;
}

TEST(EndToEnd, CtrlCEndsTheProcess) {
  Program program;
  // Waiting for the dialog makes sure the program has started up before the signal is sent.
  ASSERT_NE(UiDriver::WaitWindow(kSetup, 20), 0u) << program.Stderr();
  program.Signal(SIGINT);
  // -2 means the signal itself ended the process. A program that caught SIGINT and then exited
  // normally would give its exit code instead.
  EXPECT_EQ(program.WaitExit(5), -2) << "ended by the signal, not swallowed";
}
