#include "host/core/atomic_save.h"

// rename(2) does the replace; fsync(2) makes file and folder durable.

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string_view>
#include <vector>

#include "host/core/unique_fd.h"

namespace velira {

namespace {

constexpr std::string_view kTemporarySuffix = ".vl-saving";
// The kernel gives up on a chain of symbolic links at the same length.
constexpr int kMaxLinks = 40;
// How much is written before its writeback is started.
constexpr std::size_t kWritebackStep = std::size_t{8} << 20;

// strerror_r comes in two forms (GNU returns the text, XSI fills the buffer);
// these overloads accept whichever the C library declares.
[[maybe_unused]] const char* strerror_result(int status, const char* buffer) {
  return status == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* strerror_result(const char* text, const char*) { return text; }

// The folder part of `path` with its trailing slash ("" for a bare name).
std::string_view folder_prefix(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

std::string_view last_component(std::string_view path) { return path.substr(folder_prefix(path).size()); }

// The folder that holds `path`, in a form open(2) takes.
std::string folder_of(std::string_view path) {
  const auto prefix = folder_prefix(path);
  return prefix.empty() ? std::string(".") : std::string(prefix);
}

// True when the last component of `path` is empty, "." or "..": such a path
// can only name a folder, and its temporary "sibling" would lie inside it.
bool names_folder(std::string_view path) {
  const auto last = last_component(path);
  return last.empty() || last == "." || last == "..";
}

// The target the rename has to replace: `requested` with symbolic links in
// its last component followed, so a link keeps pointing at the saved file,
// and what is there now, if anything.
struct ResolvedTarget {
  std::string path;
  std::optional<struct stat> existing;
};
Result<ResolvedTarget> resolve_target(const std::string& requested) {
  std::string resolved = requested;
  for (int links = 0;; ++links) {
    struct stat info {};
    if (names_folder(resolved)) {
      // "a/", "a/." and the like: the system's own word on the path, else
      // the text rename(2) gives for a file over a folder.
      if (::stat(resolved.c_str(), &info) != 0) return Error{system_error_text(errno)};
      return Error{system_error_text(EISDIR)};
    }
    // Nothing there (a new file) or a path the system refuses: creating the
    // temporary file says which.
    if (::lstat(resolved.c_str(), &info) != 0) return ResolvedTarget{resolved, std::nullopt};
    // A folder cannot be replaced by a file: rename(2) would refuse with
    // EISDIR after the whole body had been written; refuse now instead.
    if (S_ISDIR(info.st_mode)) return Error{system_error_text(EISDIR)};
    if (!S_ISLNK(info.st_mode)) return ResolvedTarget{resolved, info};
    if (links == kMaxLinks) return Error{system_error_text(ELOOP)};
    std::array<char, PATH_MAX> buffer{};
    const ssize_t length = ::readlink(resolved.c_str(), buffer.data(), buffer.size());
    if (length < 0) return Error{system_error_text(errno)};
    if (static_cast<std::size_t>(length) == buffer.size()) return Error{system_error_text(ENAMETOOLONG)};
    const std::string_view link(buffer.data(), static_cast<std::size_t>(length));
    // A relative link is relative to the folder that holds it.
    resolved = link.starts_with('/') ? std::string(link) : std::string(folder_prefix(resolved)) + std::string(link);
  }
}

// Refuses a file the user may not write: rename(2) only asks the folder, so
// without this a read-only file would be replaced silently. The owner's
// write bit counts even for root, who passes every access check.
Status check_writable(const std::string& path, const struct stat& info) {
  if ((info.st_mode & S_IWUSR) == 0) return Error{system_error_text(EACCES)};
  if (::geteuid() != 0 && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    return Error{system_error_text(errno)};
  }
  return {};
}

UniqueFd open_exclusive(const std::string& path, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

// The longest file name the folder of `path` takes.
std::size_t name_max_of(const std::string& path) {
  const long limit = ::pathconf(folder_of(path).c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

std::uint32_t random_word() {
  std::uint32_t word = 0;
  if (::getrandom(&word, sizeof word, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof word)) return word;
  // No entropy yet (early boot): names only need to differ, not be secret.
  static std::atomic<std::uint32_t> counter{0};
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(now.tv_nsec) ^ (static_cast<std::uint32_t>(::getpid()) << 16) ^
         counter.fetch_add(0x9E3779B9u);
}

// Creates the temporary file exclusively: `next_name` names the file to
// try (false with `error` set when it cannot); a name someone else takes
// meanwhile is tried again, `attempts` times in all.
UniqueFd create_temporary(const std::function<bool(std::string&, int&)>& next_name, int attempts, mode_t mode,
                         std::string& temporary, int& error) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (!next_name(temporary, error)) return UniqueFd();
    UniqueFd fd = open_exclusive(temporary, mode);
    if (fd || errno != EEXIST) {
      error = errno;
      return fd;
    }
  }
  error = EEXIST;
  return UniqueFd();
}

// "<name>.vl-saving" beside the target. A leftover from an earlier save
// (even a planted symbolic link) is removed first — unlink(2) never
// follows — and the file is created anew, never opened through a link.
UniqueFd create_suffixed(const std::string& target, mode_t mode, std::string& temporary, int& error) {
  const auto clear_leftover = [&](std::string& name, int& code) {
    name = target + std::string(kTemporarySuffix);
    if (::unlink(name.c_str()) == 0 || errno == ENOENT) return true;
    code = errno;  // a folder of that name, a folder we may not change
    return false;
  };
  return create_temporary(clear_leftover, 4, mode, temporary, error);
}

// A name too long for the suffix: a shortened, unique name in the same
// folder, "<start of the name>.<8 hex digits>.vl-saving".
UniqueFd create_shortened(const std::string& target, std::size_t name_max, mode_t mode, std::string& temporary,
                         int& error) {
  const std::string_view name = last_component(target);
  constexpr std::size_t kTag = 9;  // "." and 8 hex digits
  std::size_t keep = name_max > kTemporarySuffix.size() + kTag ? name_max - kTemporarySuffix.size() - kTag : 0;
  keep = std::min(keep, name.size());
  // Never cut a UTF-8 sequence in half: file managers show such names badly.
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  const std::string stem = std::string(folder_prefix(target)) + std::string(name.substr(0, keep));
  const auto unique_name = [&](std::string& next, int&) {
    char tag[kTag + 1];
    std::snprintf(tag, sizeof tag, ".%08x", random_word());
    next = stem + tag + std::string(kTemporarySuffix);
    return true;
  };
  return create_temporary(unique_name, 16, mode, temporary, error);
}

// Gives the new file the owner, group and mode of the file it replaces.
// Each step may be refused (a user cannot give files away; vfat stores no
// modes): the save goes on with what the system allowed.
void copy_ownership(int fd, const struct stat& from) {
  if (::fchown(fd, from.st_uid, from.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), from.st_gid) != 0) {
    // Neither: the file keeps the process's own owner and group.
  }
  // Only the nine permission bits: set-id bits are never carried over to
  // new content.
  (void)::fchmod(fd, from.st_mode & 0777);
}

// Makes the rename itself durable. Failing here changes nothing for the
// user (the new file is in place), so errors are not reported.
void sync_folder(const std::string& path) {
  const UniqueFd fd(::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return;
  while (::fsync(fd.get()) != 0 && errno == EINTR) {
  }
}

}  // namespace

struct AtomicSave::File {
  UniqueFd fd;
  // Bytes written so far, and where the writeback not yet started begins.
  std::uint64_t written = 0;
  std::uint64_t writeback_from = 0;

  void wrote(std::uint64_t bytes);
};

std::string system_error_text(int code) {
  char buffer[256] = {};
  const char* text = strerror_result(::strerror_r(code, buffer, sizeof buffer), buffer);
  return with_os_error_code(text ? text : "", code);
}

Result<std::unique_ptr<AtomicSave>> AtomicSave::begin(const std::string& target) {
  if (auto usable = usable_target(target, ENOENT); !usable) return usable.error();
  auto found = resolve_target(target);
  if (!found) return found.error();
  const std::string resolved = std::move(found->path);
  const std::optional<struct stat> existing = found->existing;
  if (existing) {
    if (auto writable = check_writable(resolved, *existing); !writable) return writable.error();
  }

  // A replaced file's content stays private until its own mode is set.
  const mode_t mode = existing ? 0600 : 0666;
  std::string temporary;
  int code = 0;
  const std::size_t name_max = name_max_of(resolved);
  UniqueFd fd = last_component(resolved).size() + kTemporarySuffix.size() <= name_max
                   ? create_suffixed(resolved, mode, temporary, code)
                   : create_shortened(resolved, name_max, mode, temporary, code);
  if (!fd) return Error{system_error_text(code)};
  if (existing) copy_ownership(fd.get(), *existing);
  auto file = std::make_unique<File>();
  file->fd = std::move(fd);
  return std::unique_ptr<AtomicSave>(new AtomicSave(resolved, std::move(temporary), std::move(file)));
}

AtomicSave::AtomicSave(std::string target, std::string temporary, std::unique_ptr<File> file)
    : target_(std::move(target)), temporary_(std::move(temporary)), file_(std::move(file)) {}

AtomicSave::~AtomicSave() {
  if (!committed_ && !failed_) discard_temporary();
}

void AtomicSave::discard_temporary() {
  file_->fd.reset();
  (void)::unlink(temporary_.c_str());
}

Status AtomicSave::write(const void* data, std::size_t size) {
  if (auto open = still_open(); !open) return open;
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t written = 0;
  while (written < size) {
    const std::size_t chunk = std::min(size - written, kWritebackStep);
    const ssize_t done = ::write(file_->fd.get(), bytes + written, chunk);
    if (done < 0) {
      if (errno == EINTR) continue;
      return fail(system_error_text(errno));
    }
    if (done == 0) return fail("failed to write whole buffer");
    written += static_cast<std::size_t>(done);
    file_->wrote(static_cast<std::uint64_t>(done));
  }
  return {};
}

void AtomicSave::File::wrote(std::uint64_t bytes) {
  written += bytes;
  // Start writing the bytes so far to disk while more arrive, so the flush
  // in commit() is left with the last few megabytes only. A file system
  // without this call just leaves it all to the flush.
  if (written - writeback_from >= kWritebackStep) {
    (void)::sync_file_range(fd.get(), static_cast<off_t>(writeback_from), static_cast<off_t>(written - writeback_from),
                            SYNC_FILE_RANGE_WRITE);
    writeback_from = written;
  }
}

Status AtomicSave::copy_from(int source, std::uint64_t length) {
  if (auto open = still_open(); !open) return open;
  off_t from = 0;
  bool kernel_copy = true;
  std::vector<unsigned char> buffer;
  while (static_cast<std::uint64_t>(from) < length) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(length - static_cast<std::uint64_t>(from), kWritebackStep));
    ssize_t done = -1;
    if (kernel_copy) {
      done = ::copy_file_range(source, &from, file_->fd.get(), nullptr, chunk, 0);
      if (done < 0 && errno == EINTR) continue;
      // Across file systems or where the call is missing: copy through memory.
      if (done < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
        kernel_copy = false;
        continue;
      }
    } else {
      buffer.resize(chunk);
      done = ::pread(source, buffer.data(), chunk, from);
      if (done < 0 && errno == EINTR) continue;
      if (done > 0) {
        if (auto written = write(buffer.data(), static_cast<std::size_t>(done)); !written) return written;
        from += done;
        continue;
      }
    }
    if (done < 0) return fail(system_error_text(errno));
    if (done == 0) return fail("the source file became shorter while it was copied");
    file_->wrote(static_cast<std::uint64_t>(done));
  }
  return {};
}

Status AtomicSave::commit() {
  if (failed_) return Error{*failed_};
  if (committed_) return {};
  // The bytes reach the disk before the name does: otherwise a power cut
  // can leave the target empty or partial on delayed-allocation file systems.
  int synced;
  while ((synced = ::fsync(file_->fd.get())) != 0 && errno == EINTR) {
  }
  if (synced != 0) return fail(system_error_text(errno));
  // A close error (a network file system reporting a late write failure) is
  // a failed write. EINTR: the descriptor is released all the same on Linux.
  if (::close(file_->fd.release()) != 0 && errno != EINTR) return fail(system_error_text(errno));
  // rename(2) replaces the target in one step.
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(system_error_text(errno));
  committed_ = true;
  sync_folder(target_);
  return {};
}

}  // namespace velira
