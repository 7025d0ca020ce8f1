// Files: temporary folder and names, handles on file descriptors, deletion, full paths.
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "win_api.h"

namespace {

constexpr std::uint32_t kFileMagic = 0x46494c45;  // marks our file records

struct FileRecord {
  std::uint32_t magic;
  int fd;
};

// Any handle other than null and INVALID_HANDLE_VALUE is dereferenced to read its mark, so it must
// point to readable memory.
FileRecord* AsFile(HANDLE h) {
  if (!h || h == INVALID_HANDLE_VALUE) return nullptr;
  auto* f = static_cast<FileRecord*>(h);
  return f->magic == kFileMagic ? f : nullptr;
}

// Copies s into buffer when it fits; returns the Windows-style length result.
DWORD CopyOut(const std::string& s, DWORD bufferLength, LPSTR buffer) {
  // On success the length excludes the terminator; otherwise the size needed includes it. "abc"
  // with a buffer of 4 is copied and gives 3; with a buffer of 3 nothing is written and the result
  // is 4.
  if (!buffer || s.size() + 1 > bufferLength) return static_cast<DWORD>(s.size() + 1);
  memcpy(buffer, s.c_str(), s.size() + 1);
  return static_cast<DWORD>(s.size());
}

// Opens without following a link at the last component and accepts regular files only.
int OpenRegular(const char* path, int flags, mode_t mode) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a peer; the flag is cleared again
  // once the file has proved to be regular.
  int fd = open(path, flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
  if (fd < 0) return -1;
  struct stat st;
  // Examines the open descriptor rather than the path, so the file checked is the one that will be
  // used.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Files that GetTempFileNameA made and DeleteFileA has not removed yet, so that a signal or a lost
// display can remove them on the way out. A slot is 0 (free), 1 (being filled) or 2 (holds a
// path); the state is a lock-free atomic, so the removal is safe in a signal handler.
constexpr int kTempSlots = 16;
// The path may be read only while the state is 2.
struct TempSlot {
  std::atomic<int> state{0};
  char path[MAX_PATH];
};
static_assert(std::atomic<int>::is_always_lock_free);
TempSlot g_tempSlots[kTempSlots];

void RememberTempFile(const char* path) {
  for (TempSlot& slot : g_tempSlots) {
    int expected = 0;
    // The exchange claims a free slot in one step, so two threads can't fill the same one. When
    // all 16 are taken, the path isn't recorded.
    if (!slot.state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(slot.path, path, strnlen(path, MAX_PATH - 1));
    slot.path[strnlen(path, MAX_PATH - 1)] = 0;
    // State 2 is published only after the path is complete, so WinRemoveTempFiles never sees half
    // a name.
    slot.state.store(2);
    return;
  }
}

void ForgetTempFile(const char* path) {
  for (TempSlot& slot : g_tempSlots)
    if (slot.state.load() == 2 && std::strcmp(slot.path, path) == 0) slot.state.store(0);
}

}  // namespace

// Runs in signal handlers, so it must stay limited to atomic loads and unlink: no allocation,
// locks or stdio.
void WinRemoveTempFiles() {
  for (TempSlot& slot : g_tempSlots)
    if (slot.state.load() == 2) unlink(slot.path);
}

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
  const char* dir = getenv("TMPDIR");
  // An empty TMPDIR counts as unset. The result ends in a slash, so a file name can be appended
  // directly.
  std::string path = dir && *dir ? dir : "/tmp";
  if (path.back() != '/') path += '/';
  if (path.size() >= MAX_PATH) return 0;
  return CopyOut(path, bufferLength, buffer);
}

UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
  if (!pathName || !tempFileName) return 0;
  std::string base = pathName;
  if (!base.empty() && base.back() != '/') base += '/';
  // Only the first three characters of the prefix are used.
  if (prefix) base.append(prefix, strnlen(prefix, 3));

  auto nameFor = [&](UINT n) {
    char hex[16];
    // In /tmp, prefix "abcd" and number 0x12345 give /tmp/abc2345.tmp, as only the low 16 bits
    // count.
    snprintf(hex, sizeof hex, "%X.tmp", n & 0xFFFF);
    return base + hex;
  };
  // With a number from the caller the name is only composed: no file is created or remembered.
  if (unique != 0) {
    std::string name = nameFor(unique);
    if (name.size() >= MAX_PATH) return 0;
    memcpy(tempFileName, name.c_str(), name.size() + 1);
    return unique & 0xFFFF;
  }
  // The system chooses the number: start from a varying one and take the first name free.
  UINT start = static_cast<UINT>(getpid() ^ time(nullptr) ^ reinterpret_cast<ULONG_PTR>(&base));
  for (UINT i = 0; i < 0xFFFF; ++i) {
    // Keeps the number within 1 to 0xFFFF; 0 is left out because returning it means failure.
    UINT n = (start + i) % 0xFFFF + 1;
    std::string name = nameFor(n);
    if (name.size() >= MAX_PATH) return 0;
    // O_EXCL makes creation itself the test for a free name, so nobody can take it in between. The
    // empty file stays behind to hold the name.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      memcpy(tempFileName, name.c_str(), name.size() + 1);
      RememberTempFile(tempFileName);
      return n;
    }
    // Only a name already in use is worth another try; errors such as a missing folder end the
    // search.
    if (errno != EEXIST) return 0;
  }
  return 0;
}

HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD, HANDLE) {
  if (!fileName) return INVALID_HANDLE_VALUE;
  int flags = 0;
  bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
  if (read && write) flags = O_RDWR;
  else if (write) flags = O_WRONLY;
  else flags = O_RDONLY;
  switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: return INVALID_HANDLE_VALUE;
  }
  // Truncating needs write access, so CREATE_ALWAYS and TRUNCATE_EXISTING without GENERIC_WRITE
  // fail before the file is touched.
  if ((flags & O_TRUNC) && !write) return INVALID_HANDLE_VALUE;
  int fd = OpenRegular(fileName, flags, 0600);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  // The caller owns the record until CloseHandle deletes it.
  return new FileRecord{kFileMagic, fd};
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED) {
  if (bytesWritten) *bytesWritten = 0;
  FileRecord* f = AsFile(file);
  if (!f || (!buffer && bytesToWrite)) return FALSE;
  const char* p = static_cast<const char*>(buffer);
  DWORD done = 0;
  // write may accept fewer bytes than asked, so the loop continues from where it stopped. On an
  // error, bytesWritten still reports what got through.
  while (done < bytesToWrite) {
    ssize_t n = write(f->fd, p + done, bytesToWrite - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (bytesWritten) *bytesWritten = done;
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  if (bytesWritten) *bytesWritten = done;
  return TRUE;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED) {
  if (bytesRead) *bytesRead = 0;
  FileRecord* f = AsFile(file);
  if (!f || (!buffer && bytesToRead)) return FALSE;
  char* p = static_cast<char*>(buffer);
  DWORD done = 0;
  while (done < bytesToRead) {
    ssize_t n = read(f->fd, p + done, bytesToRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (bytesRead) *bytesRead = done;
      return FALSE;
    }
    // End of file is a success with a short count; a read that starts there returns TRUE and 0
    // bytes.
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (bytesRead) *bytesRead = done;
  return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh) {
  FileRecord* f = AsFile(file);
  struct stat st;
  if (!f || fstat(f->fd, &st) != 0) return INVALID_FILE_SIZE;
  auto size = static_cast<ULONGLONG>(st.st_size);
  // A size of 0x140000000 gives 1 here and returns 0x40000000. Without fileSizeHigh the upper half
  // is lost.
  if (fileSizeHigh) *fileSizeHigh = static_cast<DWORD>(size >> 32);
  return static_cast<DWORD>(size);
}

BOOL CloseHandle(HANDLE object) {
  FileRecord* f = AsFile(object);
  if (!f) return FALSE;
  f->magic = 0;
  int rc = close(f->fd);
  delete f;
  // The record is gone even when close reports an error, so the handle must not be used again
  // either way.
  return rc == 0;
}

BOOL DeleteFileA(LPCSTR fileName) {
  if (!fileName) return FALSE;
  struct stat st;
  // lstat looks at a link itself, and unlink likewise removes the link and not its target.
  if (lstat(fileName, &st) != 0 || S_ISDIR(st.st_mode)) return FALSE;
  if (unlink(fileName) != 0) return FALSE;
  // Forgotten only after the removal succeeded; a file that couldn't be deleted stays listed for
  // cleanup at exit.
  ForgetTempFile(fileName);
  return TRUE;
}

// Works on the text alone: the file needn't exist, and "." and ".." are left as they are.
DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart) {
  if (!fileName || !*fileName) return 0;
  std::string path;
  if (fileName[0] == '/') {
    path = fileName;
  } else {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return 0;
    path = cwd;
    if (path.back() != '/') path += '/';
    path += fileName;
  }
  DWORD result = CopyOut(path, bufferLength, buffer);
  if (filePart) {
    *filePart = nullptr;
    // A result below bufferLength means the copy was made. For "/tmp/a.txt" the last slash is at
    // 4, so filePart is buffer + 5; a path ending in a slash leaves it null.
    if (result < bufferLength && buffer && path.back() != '/')
      *filePart = buffer + path.rfind('/') + 1;
  }
  return result;
}
