#include "host/core/save_pdf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/core/percent_encoding.h"
#include "host/core/utf8.h"

namespace velira {

namespace {

constexpr std::string_view kTemporarySuffix = ".vl-saving";

// strerror_r comes in two forms (GNU returns the text, XSI fills the buffer);
// these overloads accept whichever the C library declares.
[[maybe_unused]] const char* strerror_result(int status, const char* buffer) {
  return status == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* strerror_result(const char* text, const char*) { return text; }

// The header must be visible ASCII or a tab, byte by byte.
bool is_header_text(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
  });
}

// True when the last component of `path` is empty, "." or "..": such a path
// can only name a folder, and its temporary "sibling" would lie inside it.
bool names_folder(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return last.empty() || last == "." || last == "..";
}

// Why `path` cannot be a file target, before anything is written; empty when
// it can. `mode` receives the permission bits of an existing target.
std::optional<std::string> check_target(const std::string& path, std::optional<mode_t>& mode) {
  // What the system says for an empty path: nothing is written anywhere
  // (the temporary file would otherwise be ".vl-saving" in the working folder).
  if (path.empty()) return system_error_text(ENOENT);
  if (path.find('\0') != std::string::npos) return "file name contained an unexpected NUL byte";
  struct stat info {};
  if (names_folder(path)) {
    // "a/", "a/." and the like: the system's own word on the path, else
    // the text rename(2) gives for a file over a folder.
    if (::stat(path.c_str(), &info) != 0) return system_error_text(errno);
    return system_error_text(EISDIR);
  }
  if (::lstat(path.c_str(), &info) == 0) {
    // A folder cannot be replaced by a file: rename(2) would refuse with
    // EISDIR after the whole body had been written; refuse now instead.
    if (S_ISDIR(info.st_mode)) return system_error_text(EISDIR);
    // The mode of the file the target is, or points to. Only the nine
    // permission bits: set-id bits are never carried over to new content.
    if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0) return std::nullopt;
    mode = info.st_mode & 0777;
  }
  return std::nullopt;
}

// Create or truncate, write everything, close. A temporary
// path that is a symbolic link is refused (O_NOFOLLOW), so nobody can steer
// the write to another file through a planted link.
std::optional<std::string> write_temporary(const std::string& temporary, const unsigned char* data,
                                           std::size_t size, std::optional<mode_t> mode) {
  int fd;
  do {
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return system_error_text(errno);

  std::size_t written = 0;
  while (written < size) {
    // Linux writes at most about 2 GiB per call.
    const std::size_t chunk = std::min<std::size_t>(size - written, std::size_t{1} << 30);
    const ssize_t done = ::write(fd, data + written, chunk);
    if (done < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return system_error_text(error);
    }
    if (done == 0) {
      ::close(fd);
      return "failed to write whole buffer";
    }
    written += static_cast<std::size_t>(done);
  }
  // Users expect a saved file to keep its mode. A file system that cannot
  // store modes (vfat, some network shares) does not make the save fail.
  if (mode) (void)::fchmod(fd, *mode);
  // A close error (a network file system reporting a late write failure) is
  // a failed write. EINTR: the descriptor is released all the same on Linux.
  if (::close(fd) != 0 && errno != EINTR) return system_error_text(errno);
  return std::nullopt;
}

}  // namespace

std::string system_error_text(int code) {
  char buffer[256] = {};
  const char* text = strerror_result(::strerror_r(code, buffer, sizeof buffer), buffer);
  std::string message = text && *text ? text : "Unknown error " + std::to_string(code);
  while (!message.empty() && (message.back() == ' ' || message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '\t')) {
    message.pop_back();
  }
  return message + " (os error " + std::to_string(code) + ")";
}

std::optional<std::string> save_file_atomically(const std::string& path, const unsigned char* data,
                                                std::size_t size) {
  std::optional<mode_t> mode;
  if (auto refused = check_target(path, mode)) return refused;

  const std::string temporary = path + std::string(kTemporarySuffix);
  // A failed write leaves the temporary file; the next save reuses it.
  if (auto failed = write_temporary(temporary, data, size, mode)) return failed;

  // rename(2) replaces the target in one step.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    (void)::unlink(temporary.c_str());
    return system_error_text(error);
  }
  return std::nullopt;
}

std::optional<std::string> run_save_pdf(const CommandRequest& request) {
  const auto header = request.header("x-save-path");
  if (!header) return "missing x-save-path header";
  if (!is_header_text(*header)) return "failed to convert header to a str";
  const std::string path = percent_decode(*header);
  if (const auto error = validate_utf8(path)) return error->message();
  if (request.body_kind != CommandRequest::BodyKind::Bytes) return "expected binary body";
  return save_file_atomically(path, request.body.data(), request.body.size());
}

void add_save_pdf_command(CommandTable& table) {
  table.add("save_pdf", [](const CommandRequest& request, ReplyPtr reply) {
    if (auto error = run_save_pdf(request)) {
      reply->reject(*error);
    } else {
      reply->resolve(nullptr);
    }
  });
}

}  // namespace velira
