// The real program on X servers of the test's own, each made to fail in one way: a display
// that goes away, one without OpenGL, an OpenGL that is too old, no full-screen mode of the
// chosen size. The screen is driven through xdotool, with the server's display in its
// environment.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// An Xvfb of its own; the display number comes back through a pipe once it takes connections.
class Server {
 public:
  explicit Server(const std::vector<std::string>& extra = {}) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                       "1280x1024x24", "-nolisten", "tcp", "-noreset"};
      args.insert(args.end(), extra.begin(), extra.end());
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp("Xvfb", argv.data());
      _exit(127);
    }
    close(fds[1]);
    // The number and its newline may come in separate writes.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (number.size() < 8 && poll(&p, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
    if (c == '\n' && !number.empty()) display_ = ":" + number;
    close(fds[0]);
  }
  ~Server() { Stop(); }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// xdotool on the server's display; its trimmed output, or "" when it failed.
std::string X(const Server& server, const std::string& args) {
  std::string out;
  FILE* p = popen(("DISPLAY=" + server.display() + " xdotool " + args + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  const int rc = pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  if (const std::size_t nl = out.find('\n'); nl != std::string::npos) out.resize(nl);
  return rc == 0 ? out : "";
}

std::string WaitWindow(const Server& server, const std::string& title, double seconds = 30) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    const std::string id = X(server, "search --onlyvisible --name '^" + title + "$'");
    if (!id.empty()) return id;
    Pause(100);
  }
  return "";
}

// The program with a private temporary folder and the disk audio driver writing there.
class Program {
 public:
  Program(const Server& server, const std::vector<std::string>& env = {}) {
    char tmpl[] = "/tmp/lr-display-XXXXXX";
    tmp_ = mkdtemp(tmpl);
    pid_ = fork();
    if (pid_ == 0) {
      setenv("DISPLAY", server.display().c_str(), 1);
      setenv("TMPDIR", tmp_.c_str(), 1);
      setenv("SDL_AUDIODRIVER", "disk", 1);
      setenv("SDL_DISKAUDIOFILE", (tmp_ + "/audio.raw").c_str(), 1);
      for (const std::string& e : env) putenv(strdup(e.c_str()));
      const int fd = open((tmp_ + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      execl(LR_PROGRAM, LR_PROGRAM, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Program() {
    if (!exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    (void)system(("rm -rf '" + tmp_ + "'").c_str());
  }
  void Signal(int sig) { kill(pid_, sig); }
  // The wait status once the process has ended within `seconds`, or -1.
  int Wait(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!exited_) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
      else if (std::chrono::steady_clock::now() >= end) return -1;
      else Pause(50);
    }
    return status_;
  }
  std::vector<std::string> MusicFiles() const {
    std::vector<std::string> out;
    if (DIR* d = opendir(tmp_.c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name).rfind("sou", 0) == 0) out.push_back(e->d_name);
      closedir(d);
    }
    return out;
  }
  bool WaitMusicFile(double seconds) {
    for (int i = 0; i < seconds * 10; ++i, Pause(100))
      if (!MusicFiles().empty()) return true;
    return false;
  }
  // True once the music plays, which is when the show has started.
  bool WaitShow(double seconds) {
    struct stat st;
    for (int i = 0; i < seconds * 10; ++i, Pause(100))
      if (stat((tmp_ + "/audio.raw").c_str(), &st) == 0 && st.st_size > 0) return true;
    return false;
  }
  // What the program wrote, without the disk audio driver's notice about itself.
  std::string Stderr() const {
    std::string s;
    if (FILE* f = fopen((tmp_ + "/stderr.txt").c_str(), "r")) {
      char line[1024];
      while (fgets(line, sizeof line, f))
        if (std::strncmp(line, "CRITICAL: ", 10) != 0) s += line;
      fclose(f);
    }
    return s;
  }

 private:
  std::string tmp_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
};

std::string GeometryOf(const Server& server, const std::string& window) {
  std::string out;
  FILE* p = popen(("DISPLAY=" + server.display() + " xdotool getwindowgeometry --shell " + window).c_str(), "r");
  if (!p) return out;
  char buf[128];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

int Field(const std::string& g, const char* key) {
  const std::size_t p = g.find(std::string(key) + "=");
  return p == std::string::npos ? -1 : std::atoi(g.c_str() + p + std::strlen(key) + 1);
}

// Presses "Go!", after unticking "Fullscreen" when `windowed`.
bool PressGo(const Server& server, bool windowed) {
  const std::string setup = WaitWindow(server, "D3Kestrin Setup");
  if (setup.empty()) return false;
  Pause(300);
  const std::string g = GeometryOf(server, setup);
  const int w = Field(g, "WIDTH"), h = Field(g, "HEIGHT");
  auto click = [&](int x, int y) {
    X(server, "mousemove --window " + setup + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    Pause(150);
  };
  if (windowed) click(37 * w / 162, 39 * h / 93);  // "Fullscreen"
  click(32 * w / 162, 79 * h / 93);                // "Go!"
  return true;
}

bool OneLine(const std::string& s) { return !s.empty() && s.find('\n') == s.size() - 1; }

// The program writes nothing that lasts: Ctrl+C, termination and hang-up remove the temporary
// music file, and the process still ends by the signal.
TEST(PrivateDisplay, EndingSignalsRemoveTheMusicFileAndEndTheProcessByTheSignal) {
  struct Case {
    int sig;
    bool duringShow;
  } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGINT, true}, {SIGTERM, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.duringShow ? " during the show" : " while loading"));
    Server server;
    ASSERT_FALSE(server.display().empty());
    Program program(server);
    ASSERT_TRUE(PressGo(server, /*windowed=*/true)) << program.Wait(0) << " " << program.Stderr();
    ASSERT_TRUE(c.duringShow ? program.WaitShow(90) : program.WaitMusicFile(60)) << program.Stderr();
    program.Signal(c.sig);
    const int status = program.Wait(20);
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.sig);
    EXPECT_TRUE(program.MusicFiles().empty()) << "the temporary music file is removed";
  }
}

TEST(PrivateDisplay, LosingTheDisplayRemovesTheMusicFileAndEndsWithOneLineAndAFailureCode) {
  for (const bool duringShow : {false, true}) {
    SCOPED_TRACE(duringShow ? "during the show" : "while the setup dialog is open");
    Server server;
    ASSERT_FALSE(server.display().empty());
    Program program(server);
    if (duringShow) {
      ASSERT_TRUE(PressGo(server, /*windowed=*/true));
      ASSERT_TRUE(program.WaitShow(90)) << program.Stderr();
      ASSERT_EQ(program.MusicFiles().size(), 1u);
    } else {
      ASSERT_FALSE(WaitWindow(server, "D3Kestrin Setup").empty()) << program.Stderr();
    }
    server.Stop();
    const int status = program.Wait(20);
    ASSERT_NE(status, -1) << "the program ends when its display is gone";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 0);
    const std::string err = program.Stderr();
    EXPECT_TRUE(OneLine(err)) << err;
    EXPECT_NE(err.find("lost the connection to the display"), std::string::npos) << err;
    EXPECT_TRUE(program.MusicFiles().empty()) << "the temporary music file is removed";
  }
}

TEST(PrivateDisplay, WithoutOpenGlTheWindowFailsWithOneLineAndAFailureCode) {
  Server server({"-extension", "GLX"});
  ASSERT_FALSE(server.display().empty());
  Program program(server);
  ASSERT_TRUE(PressGo(server, /*windowed=*/false));
  const int status = program.Wait(30);
  ASSERT_NE(status, -1);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  const std::string err = program.Stderr();
  EXPECT_TRUE(OneLine(err)) << err;
  EXPECT_NE(err.find("cannot open the window \"D3Kestrin Lumenrig v2.5.2\""), std::string::npos) << err;
}

// The device-failure box stays as it is; after it the program says what failed and ends with a
// failure code.
TEST(PrivateDisplay, DeviceFailureShowsTheBoxThenNamesTheCauseAndEndsWithAFailureCode) {
  struct Case {
    const char* what;
    bool windowed;
    std::vector<std::string> env;
    const char* line;
  } cases[] = {
      // The server's only mode is 1280 x 1024; the dialog's default is 1024 x 768 full screen.
      {"no full-screen mode of the chosen size", false, {},
       "lumenrig: cannot create the Direct3D device: no full-screen mode of 1024 x 768 in 32-bit colour"},
      {"OpenGL below 3.3", true, {"MESA_GL_VERSION_OVERRIDE=2.1"}, "d3d8: OpenGL 2.1 is below 3.3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Server server;
    ASSERT_FALSE(server.display().empty());
    Program program(server, c.env);
    ASSERT_TRUE(PressGo(server, c.windowed));
    const std::string box = WaitWindow(server, "D3Kestrin Engine Error");
    ASSERT_FALSE(box.empty()) << program.Stderr();
    EXPECT_EQ(program.Wait(0.5), -1) << "the box waits for the user";
    X(server, "key --window " + box + " Return");
    const int status = program.Wait(20);
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_EQ(program.Stderr(), std::string(c.line) + "\n");
  }
}

}  // namespace
