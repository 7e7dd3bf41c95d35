/*
 * Opens a path first and then judges what was opened through the descriptor, so a file swapped in
 * under the same name cannot slip between check and use. The descriptor starts out non-blocking
 * and is switched to blocking once it is known to be a regular file.
 */
#include "host/core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velira {

namespace {

int status_for_errno(int code) {
  switch (code) {
    case ENOENT: case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 404;
    case EACCES: case EPERM: return 403;
    default: return 500;
  }
}


}  // namespace

OpenedFile open_regular_file(const std::string& path) {
  int raw;
  do {
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer.
    raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) {
    // Saved at once, since building the message may change errno.
    const int code = errno;
    return OpenedFile::failed(status_for_errno(code), std::string(std::strerror(code)) + ": " + path);
  }
  // Owns the descriptor from here on, so each early return closes it.
  UniqueFd fd(raw);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return OpenedFile::failed(500, std::string(std::strerror(errno)) + ": " + path);
  if (S_ISDIR(info.st_mode)) return OpenedFile::failed(404, kFolderText + path);
  if (!S_ISREG(info.st_mode)) return OpenedFile::failed(404, "not a regular file: " + path);
  // A regular file: reads should wait for the disk, not fail with EAGAIN.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return OpenedFile::failed(500, std::string(std::strerror(errno)) + ": " + path);
  }
  if (info.st_size == 0) {
    // Files of /proc and /sys say 0 and yet have content.
    char probe;
    ssize_t got;
    do {
      got = ::pread(fd.get(), &probe, 1, 0);
    } while (got < 0 && errno == EINTR);
    // Only 0, a true end of file, passes: 1 means hidden content and -1 a failed read. pread
    // leaves the file offset at the start for the later reader.
    if (got != 0) return OpenedFile::failed(500, "the size of the file is not known in advance: " + path);
  }
  OpenedFile result;
  result.fd = std::move(fd);
  result.size = static_cast<std::uint64_t>(info.st_size);
  result.validator = file_validator(info);
  return result;
}

// Device 5, inode 12, 300 bytes, modified at 7 s and 9 ns gives "5-12-300-7.9", with the quotes an
// entity tag requires.
std::string file_validator(const struct stat& info) {
  return "\"" + std::to_string(info.st_dev) + "-" + std::to_string(info.st_ino) + "-" + std::to_string(info.st_size) +
         "-" + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + "\"";
}

}  // namespace velira
