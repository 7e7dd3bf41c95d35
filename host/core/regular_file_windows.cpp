/*
 * Opens a file for reading and describes it from its handle: kind, size and a validator come from
 * the open file, not from a second look at the path. The path is first turned into a form that may
 * exceed the classic length limit. A HANDLE owns the file until a C runtime descriptor takes over,
 * and only one of the two may close it.
 */
#include "host/core/regular_file.h"

// CreateFileW with every sharing mode: the viewer reads a file while a save
// renames a new one over it (the reader keeps the old one). Pipes, consoles
// and other devices are refused.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <optional>

#include "host/core/atomic_save.h"
#include "host/core/unique_handle_windows.h"
#include "host/core/wide_text_windows.h"

namespace velira {

namespace {

int status_for_error(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME: case ERROR_BAD_NETPATH:
    case ERROR_FILENAME_EXCED_RANGE: case ERROR_INVALID_DRIVE: case ERROR_NO_UNICODE_TRANSLATION:
      return 404;
    case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION: return 403;
    default: return 500;
  }
}


// The form CreateFileW takes: absolute in the extended-length form once
// past MAX_PATH.
std::optional<std::wstring> native_path(const std::string& path) {
  // Stays empty when the path is not valid UTF-8; the caller turns that into a 404.
  auto wide = wide_from_utf8(path);
  if (!wide || wide->size() < MAX_PATH || wide->starts_with(L"\\\\?\\")) return wide;
  // The extended-length form is not normalized by the system, so "/", "." and ".." have to be
  // resolved here first. This first call returns the size needed including the terminator, the
  // second one the length without it; hence `length >= size` below means the path did not fit.
  const DWORD size = ::GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(wide->c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return wide;
  full.resize(length);
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace

OpenedFile open_regular_file(const std::string& path) {
  // c_str() would end at the NUL, and a different, shorter path would be opened.
  if (path.find('\0') != std::string::npos) return OpenedFile::failed(404, "not a regular file: " + path);
  const auto wide = native_path(path);
  if (!wide) return OpenedFile::failed(404, system_error_text(ERROR_NO_UNICODE_TRANSLATION) + ": " + path);
  // A folder cannot be opened without FILE_FLAG_BACKUP_SEMANTICS: it fails
  // here with access denied.
  UniqueHandle file(::CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    // Taken before GetFileAttributesW, which may overwrite the last error.
    const DWORD code = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(wide->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return OpenedFile::failed(404, kFolderText + path);
    }
    return OpenedFile::failed(status_for_error(code), system_error_text(static_cast<int>(code)) + ": " + path);
  }
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return OpenedFile::failed(404, "not a regular file: " + path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) return OpenedFile::failed(404, "not a regular file: " + path);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return OpenedFile::failed(404, kFolderText + path);
  // Size, index and time each come as two 32-bit halves: high 1 and low 5 make 4294967301.
  // Widening before the shift keeps the high half.
  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  const std::uint64_t index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  const std::uint64_t written =
      (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
  // Binary mode keeps the runtime from translating line ends, so the bytes read agree with `size`.
  // On failure `file` still owns the handle and closes it.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_RDONLY | _O_BINARY);
  if (fd < 0) return OpenedFile::failed(500, "the file could not be opened: " + path);
  (void)file.release();  // the descriptor owns the handle now

  OpenedFile result;
  result.fd = UniqueFd(fd);
  result.size = size;
  result.validator = "\"" + std::to_string(info.dwVolumeSerialNumber) + "-" + std::to_string(index) + "-" +
                     std::to_string(size) + "-" + std::to_string(written) + "\"";
  return result;
}

}  // namespace velira
