// Temporary folder and names, file creation that refuses planted links, reads and writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "win_api.h"
#include "win_internal.h"

namespace {

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lr-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
    const char* old = getenv("TMPDIR");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
  }
  void TearDown() override {
    if (hadOld_) setenv("TMPDIR", old_.c_str(), 1);
    else unsetenv("TMPDIR");
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
  }
  static std::string ReadAll(const std::string& path) {
    std::string out;
    int fd = open(path.c_str(), O_RDONLY);
    char buf[256];
    ssize_t n;
    while (fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0) out.append(buf, n);
    if (fd >= 0) close(fd);
    return out;
  }
  std::string dir_;
  std::string old_;
  bool hadOld_ = false;
};

}  // namespace

TEST_F(TempDir, TempPathComesFromTmpdirWithATrailingSlash) {
  char buf[MAX_PATH];
  struct Case {
    const char* tmpdir;
    const char* expected;
  } cases[] = {{"/var/tmp", "/var/tmp/"}, {"/var/tmp/", "/var/tmp/"}, {nullptr, "/tmp/"}, {"", "/tmp/"}};
  for (const Case& c : cases) {
    if (c.tmpdir) setenv("TMPDIR", c.tmpdir, 1);
    else unsetenv("TMPDIR");
    DWORD n = GetTempPathA(sizeof buf, buf);
    EXPECT_STREQ(buf, c.expected) << (c.tmpdir ? c.tmpdir : "(unset)");
    EXPECT_EQ(n, strlen(c.expected));
  }
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(GetTempPathA(4, buf), strlen("/var/tmp/") + 1);  // too small: the size needed
}

TEST_F(TempDir, TempFileNamesKeepThePrefixAndMakeNewOwnerOnlyFiles) {
  char a[MAX_PATH], b[MAX_PATH];
  UINT ua = GetTempFileNameA(dir_.c_str(), "sou", 0, a);
  UINT ub = GetTempFileNameA(dir_.c_str(), "sou", 0, b);
  ASSERT_NE(ua, 0u);
  ASSERT_NE(ub, 0u);
  EXPECT_STRNE(a, b);
  for (const char* name : {a, b}) {
    std::string s = name;
    EXPECT_EQ(s.rfind(dir_ + "sou", 0), 0u) << s;
    EXPECT_EQ(s.substr(s.size() - 4), ".tmp");
    EXPECT_EQ(ModeOf(s), 0600u);
    EXPECT_EQ(ReadAll(s), "");
  }
  // Only the first three characters of a prefix are used; a given number only makes the name.
  char c[MAX_PATH];
  EXPECT_EQ(GetTempFileNameA(dir_.c_str(), "sound", 0x2a, c), 0x2au);
  EXPECT_EQ(std::string(c), dir_ + "sou2A.tmp");
  EXPECT_NE(access(c, F_OK), 0);
  // A folder that does not exist gives no name.
  EXPECT_EQ(GetTempFileNameA((dir_ + "missing/").c_str(), "sou", 0, c), 0u);
}

TEST_F(TempDir, TempFileNamesNeverReuseOrFollowATakenName) {
  // Every name but one is taken by a link to a file we care about; the one free name must be
  // the result, and no link may be followed.
  std::string victim = dir_ + "victim";
  int fd = open(victim.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(write(fd, "keep", 4), 4);
  close(fd);
  char name[MAX_PATH];
  for (UINT n = 1; n <= 0xFFFF; ++n) {
    if (n == 0xBEEF) continue;
    snprintf(name, sizeof name, "%ssou%X.tmp", dir_.c_str(), n);
    ASSERT_EQ(symlink(victim.c_str(), name), 0);
  }
  EXPECT_EQ(GetTempFileNameA(dir_.c_str(), "sou", 0, name), 0xBEEFu);
  EXPECT_EQ(std::string(name), dir_ + "souBEEF.tmp");
  EXPECT_EQ(ModeOf(name), 0600u);
  EXPECT_EQ(ReadAll(victim), "keep");
  EXPECT_EQ(ModeOf(victim), 0644u);
  // With every name taken there is no name at all.
  EXPECT_EQ(GetTempFileNameA(dir_.c_str(), "sou", 0, name), 0u);
}

TEST_F(TempDir, CreateAlwaysRefusesAPlantedLinkAndLeavesItsTargetAlone) {
  std::string target = dir_ + "victim";
  std::string link = dir_ + "sou1.tmp";
  int fd = open(target.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(write(fd, "keep", 4), 4);
  close(fd);
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  HANDLE h = CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadAll(target), "keep");
  // A dangling link is refused too, and makes no file at its target.
  std::string dangling = dir_ + "dangling";
  ASSERT_EQ(symlink((dir_ + "nowhere").c_str(), dangling.c_str()), 0);
  EXPECT_EQ(CreateFileA(dangling.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_NE(access((dir_ + "nowhere").c_str(), F_OK), 0);
  // So is a FIFO, which would otherwise block the writer.
  std::string fifo = dir_ + "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(CreateFileA(fifo.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
}

TEST_F(TempDir, WriteReadSizeAndDeleteRoundTrip) {
  char name[MAX_PATH];
  ASSERT_NE(GetTempFileNameA(dir_.c_str(), "sou", 0, name), 0u);
  HANDLE h = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::string data(100000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr));
  EXPECT_EQ(written, data.size());
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(ModeOf(name), 0600u);  // still owner-only after CREATE_ALWAYS
  EXPECT_EQ(ReadAll(name), data);

  // CREATE_ALWAYS on an existing file truncates it.
  h = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(WriteFile(h, "ab", 2, &written, nullptr));
  CloseHandle(h);

  h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD high = 99;
  EXPECT_EQ(GetFileSize(h, &high), 2u);
  EXPECT_EQ(high, 0u);
  char buf[8] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
  EXPECT_EQ(got, 2u);
  EXPECT_STREQ(buf, "ab");
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h == INVALID_HANDLE_VALUE ? nullptr : INVALID_HANDLE_VALUE));

  EXPECT_TRUE(DeleteFileA(name));
  EXPECT_FALSE(DeleteFileA(name));
  EXPECT_EQ(CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileA(dir_.c_str()));  // not a folder
}

// What a signal or a lost display removes on the way out: the temporary files made and not yet
// deleted, nothing else.
TEST_F(TempDir, TempFilesNotYetDeletedAreRemovedOnTheWayOut) {
  char kept[MAX_PATH], deleted[MAX_PATH];
  ASSERT_NE(GetTempFileNameA(dir_.c_str(), "sou", 0, kept), 0u);
  ASSERT_NE(GetTempFileNameA(dir_.c_str(), "sou", 0, deleted), 0u);
  ASSERT_TRUE(DeleteFileA(deleted));
  const std::string other = dir_ + "other.txt";
  FILE* f = fopen(other.c_str(), "w");
  ASSERT_TRUE(f);
  fclose(f);
  // A new file under the deleted name is not the program's any more.
  f = fopen(deleted, "w");
  ASSERT_TRUE(f);
  fclose(f);
  WinRemoveTempFiles();
  EXPECT_NE(access(kept, F_OK), 0) << kept;
  EXPECT_EQ(access(deleted, F_OK), 0);
  EXPECT_EQ(access(other.c_str(), F_OK), 0);
}

TEST(FullPath, RelativeNamesJoinTheCurrentFolder) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  char buf[MAX_PATH * 4];
  LPSTR part = nullptr;
  DWORD n = GetFullPathNameA("tex.bmp", sizeof buf, buf, &part);
  std::string expected = std::string(cwd) + (std::string(cwd) == "/" ? "" : "/") + "tex.bmp";
  EXPECT_EQ(std::string(buf), expected);
  EXPECT_EQ(n, expected.size());
  ASSERT_NE(part, nullptr);
  EXPECT_STREQ(part, "tex.bmp");
  EXPECT_EQ(GetFullPathNameA("/abs/x.png", sizeof buf, buf, nullptr), strlen("/abs/x.png"));
  EXPECT_STREQ(buf, "/abs/x.png");
  EXPECT_EQ(GetFullPathNameA("/abs/x.png", 4, buf, nullptr), strlen("/abs/x.png") + 1);
  EXPECT_EQ(GetFullPathNameA("", sizeof buf, buf, nullptr), 0u);
}
