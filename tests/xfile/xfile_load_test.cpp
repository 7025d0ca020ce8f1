// The file-name loaders and the mesh loader on the faults that once broke them: frames that
// reference themselves, meshes reached more than once, skin data without its declarations, bad
// paths; and xconv, the real program, on bad input and a failing write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../fake_device/fake_device.h"
#include "d3dx8_mesh.h"
#include "d3dx8_texture.h"

namespace {

std::string Data(const char* name) { return std::string(LR_XFILE_DATA) + "/" + name; }

// A private folder, removed with everything in it.
struct Folder {
  std::string path;
  Folder() {
    // mkdtemp overwrites the six X characters in place, so the template must be a writable array;
    // path takes a copy before it goes out of scope.
    char tmpl[] = "/tmp/lr-xload-XXXXXX";
    path = mkdtemp(tmpl);
  }
  // Quotes guard against spaces in the path. The recursive delete also takes the pipes, links and
  // unreadable files the tests put here.
  ~Folder() { (void)std::system(("rm -rf '" + path + "'").c_str()); }
  std::string operator/(const char* name) const { return path + "/" + name; }
};

// Loads with no adjacency, material or count outputs. The device is declared first and so outlives
// the mesh, which is released before returning; a failed load reports 0 faces.
HRESULT LoadMesh(const std::string& path, DWORD* faces = nullptr) {
  testing_device::FakeDevice device;
  ID3DXMesh* mesh = nullptr;
  const HRESULT hr = D3DXLoadMeshFromX(path.c_str(), D3DXMESH_SYSTEMMEM, &device, nullptr, nullptr,
                                       nullptr, &mesh);
  if (faces) *faces = mesh ? mesh->GetNumFaces() : 0;
  if (mesh) mesh->Release();
  return hr;
}

TEST(XFileLoad, ReferencesBackIntoTheFrameFailAndEachMeshCountsOnce) {
  alarm(20);  // the self-references once made the loader run without end
  struct Case {
    const char* file;
    HRESULT result;
    DWORD faces;
  } cases[] = {
      {"self_reference_twice.x", D3DXERR_INVALIDDATA, 0},
      {"self_reference.x", D3DXERR_INVALIDDATA, 0},
      {"shared_mesh.x", D3D_OK, 1},  // top level, and referenced from two frames
  };
  // In the shared case the mesh is met three times, once at top level and twice through
  // references, yet its single face must count as 1, not 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    DWORD faces = 0;
    EXPECT_EQ(LoadMesh(Data(c.file), &faces), c.result);
    EXPECT_EQ(faces, c.faces);
  }
  // Cancels the timer, whose signal would otherwise end the process during a later test.
  alarm(0);
}

TEST(XFileLoad, SkinDataLoadsWithoutItsTemplateDeclarations) {
  DWORD faces = 0;
  EXPECT_EQ(LoadMesh(Data("skinned_mesh.x"), &faces), D3D_OK);
  EXPECT_EQ(faces, 2u);
}

TEST(XFileLoad, FileNameLoadersReturnAnErrorForEveryBadPath) {
  Folder dir;
  // Opening a pipe for reading normally blocks until a writer appears, and none ever does here, so
  // a loader that simply opened it would hang.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
  FILE* f = std::fopen((dir / "empty").c_str(), "w");
  ASSERT_TRUE(f);
  std::fclose(f);
  std::vector<std::string> paths = {dir.path, dir / "fifo", dir / "missing", dir / "dangling",
                                    Data("frames.x") + "/child", dir / "empty"};
  if (geteuid() != 0) {  // root reads anything
    ASSERT_EQ(std::system(("cp '" + Data("frames.x") + "' '" + (dir / "locked") + "'").c_str()), 0);
    // The permissions go after the copy is made, leaving a valid file that cannot be opened.
    chmod((dir / "locked").c_str(), 0);
    paths.push_back(dir / "locked");
  }
  testing_device::FakeDevice device;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // Starts as success so that a throwing loader, which leaves it unchanged, also fails the
    // comparison that follows.
    HRESULT hr = S_OK;
    EXPECT_NO_THROW(hr = LoadMesh(path));
    EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
    IDirect3DTexture8* texture = nullptr;
    EXPECT_NO_THROW(hr = D3DXCreateTextureFromFileA(&device, path.c_str(), &texture));
    EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
    EXPECT_EQ(texture, nullptr);
  }
  // The same data loads under its proper path, so the failures above come from the paths.
  EXPECT_EQ(LoadMesh(Data("frames.x")), D3D_OK);
}

struct XconvRun {
  // The raw value from waitpid, to be read with WIFEXITED and WEXITSTATUS; it is not the exit code
  // itself.
  int status = -1;
  std::string err;
};

// Runs xconv with stderr captured; limitBytes caps the size of the files it writes.
XconvRun Xconv(const std::vector<std::string>& args, long limitBytes = 0) {
  Folder capture;
  const std::string errPath = capture / "stderr";
  XconvRun r;
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    if (limitBytes) {
      // An ignored signal stays ignored across execv, and the limit set next is inherited too, so
      // both reach xconv.
      std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails as on a full disk
      const rlimit limit{static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv = {const_cast<char*>(LR_XCONV)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    execv(LR_XCONV, argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and buffered output copied from
    // the test process.
    _exit(127);
  }
  waitpid(pid, &r.status, 0);
  if (FILE* f = std::fopen(errPath.c_str(), "r")) {
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) r.err.append(buf, n);
    std::fclose(f);
  }
  return r;
}

TEST(XFileLoad, XconvPrintsOneLineAndExitsWithOneOnBadInput) {
  Folder dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string input;
    const char* says;
  } cases[] = {
      {dir.path, "is a folder"},
      {dir / "fifo", "not a regular file"},
      {dir / "missing", "No such file"},
      {Data("unknown_template.x"), "unknown template 'Gizmo' at byte 28, line 3"},
      {Data("self_reference_twice.x") + "/x", "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const XconvRun r = Xconv({c.input, dir / "out.x"});
    ASSERT_TRUE(WIFEXITED(r.status)) << "signal " << WTERMSIG(r.status);
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    // The first newline must also be the last character, which rules out a second line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(access((dir / "out.x").c_str(), F_OK), 0) << "no output file";
  }
}

TEST(XFileLoad, XconvRemovesAPartlyWrittenOutput) {
  Folder dir;
  // The cap of 1000 bytes lets the output be created and started but not completed.
  const XconvRun r = Xconv({Data("kwxport_test_cubewithvcolors.x"), dir / "out.x"}, 1000);
  ASSERT_TRUE(WIFEXITED(r.status)) << "signal " << WTERMSIG(r.status);
  EXPECT_EQ(WEXITSTATUS(r.status), 1);
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
  EXPECT_NE(access((dir / "out.x").c_str(), F_OK), 0) << "the partial output is gone";
  // Without the cap the same conversion to the same path succeeds, so the limit caused the failure
  // above.
  const XconvRun ok = Xconv({Data("kwxport_test_cubewithvcolors.x"), dir / "out.x"});
  EXPECT_EQ(ok.status, 0) << ok.err;
}

}  // namespace
