// xconv: converts an .X file to the binary or MSZIP-compressed binary form.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "xconv.h"

namespace {

// Reads a regular file in full; on failure returns the reason.
const char* ReadInput(const char* path, std::vector<std::uint8_t>& bytes) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before the type check
  // below could turn it down.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::strerror(errno);
  struct stat st;
  const char* why = nullptr;
  // Asked of the open descriptor, so the answer holds for the very file that is read. A folder
  // opens for reading without error and has to be caught here.
  if (fstat(fd, &st) != 0) why = std::strerror(errno);
  else if (S_ISDIR(st.st_mode)) why = "is a folder";
  else if (!S_ISREG(st.st_mode)) why = "is not a regular file";
  try {
    char buffer[65536];
    while (!why) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) why = std::strerror(errno);
      // Zero is end of file and leaves `why` null, which the caller takes as success; an empty
      // file thus gives an empty vector.
      if (n <= 0) break;
      bytes.insert(bytes.end(), buffer, buffer + n);
    }
  } catch (const std::bad_alloc&) {
    why = "too large";
  }
  close(fd);
  return why;
}

// Writes the whole output; a file left partly written is removed.
const char* WriteOutput(const char* path, const std::vector<std::uint8_t>& bytes) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::strerror(errno);
  const char* why = nullptr;
  // write() may take less than it is given: if 65536 of 100000 bytes go out, the next call starts
  // at 65536 with 34464 left.
  std::size_t done = 0;
  while (!why && done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) why = n < 0 ? std::strerror(errno) : "short write";
    else done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only on close; an earlier reason is kept.
  if (close(fd) != 0 && !why) why = std::strerror(errno);
  struct stat st;
  // Only a regular file is removed, so a device such as /dev/full named as output stays.
  if (why && stat(path, &st) == 0 && S_ISREG(st.st_mode)) unlink(path);
  return why;
}

}  // namespace

int main(int argc, char** argv) {
  xconv::Options options;
  const char* in = nullptr;
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--bin") == 0) {
      options.output = xconv::Output::Binary;
    } else if (std::strcmp(argv[i], "--bzip") == 0) {
      options.output = xconv::Output::Compressed;
    } else if (std::strcmp(argv[i], "--float64") == 0) {
      options.floatBits = 64;
    } else if (std::strcmp(argv[i], "--version") == 0 && i + 1 < argc) {
      // Steps over the value so it isn't taken as a path; a final --version with nothing after it
      // counts as a path.
      options.version = argv[++i];
    } else if (!in) {
      in = argv[i];
    } else if (!out) {
      out = argv[i];
    } else {
      in = nullptr;
      // A third path lands here with `in` cleared, so the check below prints the usage.
      break;
    }
  }
  if (!in || !out) {
    std::fprintf(stderr,
                 "usage: xconv [--bin | --bzip] [--float64] [--version NNNN] input.x output.x\n");
    return 2;
  }
  std::vector<std::uint8_t> bytes;
  if (const char* why = ReadInput(in, bytes)) {
    std::fprintf(stderr, "xconv: cannot read %s: %s\n", in, why);
    return 1;
  }
  // Runs before the output is opened and truncated, so a failed conversion leaves an existing
  // output file as it was.
  const xconv::Result r = xconv::Convert(bytes, options);
  if (!r.ok()) {
    std::fprintf(stderr, "xconv: %s: %s\n", in, r.error.c_str());
    return 1;
  }
  if (const char* why = WriteOutput(out, r.bytes)) {
    std::fprintf(stderr, "xconv: cannot write %s: %s\n", out, why);
    return 1;
  }
  return 0;
}
