#include "host/core/atomic_save.h"

// MoveFileExW does the replace, with a rename through the temporary file's
// own handle when it is refused; FlushFileBuffers makes the bytes durable
// before their name is.

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include "host/core/unique_handle_windows.h"
#include "host/core/wide_text_windows.h"

namespace velira {

namespace {

constexpr std::wstring_view kTemporarySuffix = L".vl-saving";
// How much one WriteFile or ReadFile call moves.
constexpr std::size_t kStep = std::size_t{8} << 20;
// The longest name of one folder entry, in UTF-16 units.
constexpr std::size_t kNameMax = 255;
// mingw-w64 declares the class only behind a version check no Windows 10
// target passes; the value is the Windows SDK's.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::size_t last_component_start(std::wstring_view path) {
  const auto separator = path.find_last_of(L"\\/");
  if (separator != std::wstring_view::npos) return separator + 1;
  // "C:a.pdf": relative to the drive's current folder.
  return path.size() >= 2 && path[1] == L':' ? 2 : 0;
}

std::wstring_view last_component(std::wstring_view path) { return path.substr(last_component_start(path)); }

// True when `path` can only name a folder ("C:\Docs\", "a\.", ".."): its
// temporary "sibling" would lie inside it.
bool names_folder(std::wstring_view path) {
  const auto last = last_component(path);
  return last.empty() || last == L"." || last == L"..";
}

// `path` made absolute, as the system resolves it. Empty when it cannot be.
std::wstring full_path(const std::wstring& path) {
  DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  while (size > 0) {
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0) break;
    if (length < size) {
      full.resize(length);
      return full;
    }
    size = length;  // the working folder changed meanwhile
  }
  return {};
}

// The extended-length form ("\\?\C:\...", "\\?\UNC\server\share\...") of
// an absolute path, which the file API takes beyond MAX_PATH characters.
std::wstring extended_length(const std::wstring& absolute) {
  if (absolute.starts_with(L"\\\\?\\") || absolute.starts_with(L"\\\\.\\")) return absolute;
  if (absolute.size() >= 2 && is_separator(absolute[0]) && is_separator(absolute[1])) {
    return L"\\\\?\\UNC\\" + absolute.substr(2);
  }
  return L"\\\\?\\" + absolute;
}

struct NativePaths {
  std::wstring target;
  std::wstring temporary;
  std::wstring absolute_target;  // for the rename through a handle
};

// The target and the temporary file as the file API takes them: as given
// while they fit in MAX_PATH, else absolute in the extended-length form.
NativePaths native_paths(const std::wstring& target, const std::wstring& temporary) {
  NativePaths paths{target, temporary, full_path(target)};
  const std::wstring absolute_temporary = full_path(temporary);
  if (paths.absolute_target.empty() || absolute_temporary.empty()) return paths;
  if (std::max(paths.absolute_target.size(), absolute_temporary.size()) >= MAX_PATH) {
    paths.target = extended_length(paths.absolute_target);
    paths.temporary = extended_length(absolute_temporary);
    paths.absolute_target = paths.target;
  }
  return paths;
}

std::uint32_t random_word() {
  static std::random_device device;
  return device();
}

HANDLE create_file(const std::wstring& path, DWORD disposition) {
  return ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// "<name>.vl-saving" beside the target, created or, when an earlier failed
// save left it behind, truncated. A name too long for the suffix gets a
// shortened, unique one instead: "<start of the name>.<8 hex digits>.vl-saving".
UniqueHandle create_temporary(const std::wstring& target, std::wstring& temporary) {
  const std::wstring_view name = last_component(target);
  if (name.size() + kTemporarySuffix.size() <= kNameMax) {
    temporary = target + std::wstring(kTemporarySuffix);
    const NativePaths paths = native_paths(target, temporary);
    return UniqueHandle(create_file(paths.temporary, CREATE_ALWAYS));
  }
  constexpr std::size_t kTag = 9;  // "." and 8 hex digits
  std::size_t keep = kNameMax - kTemporarySuffix.size() - kTag;
  // Never cut a surrogate pair in half.
  if (keep > 0 && name[keep] >= 0xDC00 && name[keep] <= 0xDFFF) --keep;
  const std::wstring stem = target.substr(0, last_component_start(target)) + std::wstring(name.substr(0, keep));
  for (int attempt = 0; attempt < 16; ++attempt) {
    wchar_t tag[kTag + 1];
    std::swprintf(tag, kTag + 1, L".%08x", random_word());
    temporary = stem + tag + std::wstring(kTemporarySuffix);
    const NativePaths paths = native_paths(target, temporary);
    UniqueHandle handle(create_file(paths.temporary, CREATE_NEW));
    if (handle || ::GetLastError() != ERROR_FILE_EXISTS) return handle;
  }
  ::SetLastError(ERROR_FILE_EXISTS);
  return UniqueHandle();
}

// The rename MoveFileExW may refuse with access denied (a target another
// program holds open with delete sharing): the temporary file is opened for
// deletion and renamed through that handle with POSIX semantics, which
// replace the target's name even while it is open. 0 or the error code.
DWORD rename_through_handle(const std::wstring& temporary, const std::wstring& absolute_target) {
  UniqueHandle file(::CreateFileW(temporary.c_str(), DELETE | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return ::GetLastError();
  const std::size_t name_bytes = absolute_target.size() * sizeof(wchar_t);
  const std::size_t size = offsetof(FILE_RENAME_INFO, FileName) + name_bytes + sizeof(wchar_t);
  std::vector<std::uint64_t> storage((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t), 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(info->FileName, absolute_target.data(), name_bytes);
  if (!::SetFileInformationByHandle(file.get(), kFileRenameInfoEx, info, static_cast<DWORD>(size))) {
    return ::GetLastError();
  }
  return 0;
}

std::string last_error_text() { return system_error_text(static_cast<int>(::GetLastError())); }

}  // namespace

struct AtomicSave::File {
  UniqueHandle handle;
  NativePaths paths;
};

std::string system_error_text(int code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::optional<std::string> text;
  if (length > 0 && buffer) text = utf8_from_wide(std::wstring_view(buffer, length));
  if (buffer) ::LocalFree(buffer);
  return with_os_error_code(text.value_or(""), code);
}

Result<std::unique_ptr<AtomicSave>> AtomicSave::begin(const std::string& target) {
  if (auto usable = usable_target(target, ERROR_PATH_NOT_FOUND); !usable) return usable.error();
  const auto wide_target = wide_from_utf8(target);
  if (!wide_target) return Error{system_error_text(ERROR_NO_UNICODE_TRANSLATION)};
  const NativePaths probe = native_paths(*wide_target, *wide_target + std::wstring(kTemporarySuffix));
  const DWORD attributes = ::GetFileAttributesW(probe.target.c_str());
  if (names_folder(*wide_target)) {
    // "C:\Docs\", "a\.": the system's own word on the path, else the text
    // MoveFileExW gives for a file over a folder.
    return Error{attributes == INVALID_FILE_ATTRIBUTES ? last_error_text() : system_error_text(ERROR_ACCESS_DENIED)};
  }
  // MoveFileExW refuses to replace a folder or a read-only file, but only
  // after the whole body has been written; refuse now instead.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return Error{system_error_text(ERROR_ACCESS_DENIED)};
  }
  // A missing file is a new one; a missing folder and the like: creating the
  // temporary file says which.

  std::wstring temporary;
  UniqueHandle handle = create_temporary(*wide_target, temporary);
  if (!handle) return Error{last_error_text()};
  auto file = std::make_unique<File>();
  file->handle = std::move(handle);
  file->paths = native_paths(*wide_target, temporary);
  auto temporary_utf8 = utf8_from_wide(temporary);
  return std::unique_ptr<AtomicSave>(new AtomicSave(target, temporary_utf8.value_or(target), std::move(file)));
}

AtomicSave::AtomicSave(std::string target, std::string temporary, std::unique_ptr<File> file)
    : target_(std::move(target)), temporary_(std::move(temporary)), file_(std::move(file)) {}

AtomicSave::~AtomicSave() {
  if (!committed_ && !failed_) discard_temporary();
}

void AtomicSave::discard_temporary() {
  file_->handle.reset();
  (void)::DeleteFileW(file_->paths.temporary.c_str());
}

Status AtomicSave::write(const void* data, std::size_t size) {
  if (auto open = still_open(); !open) return open;
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t written = 0;
  while (written < size) {
    const auto chunk = static_cast<DWORD>(std::min(size - written, kStep));
    DWORD done = 0;
    if (!::WriteFile(file_->handle.get(), bytes + written, chunk, &done, nullptr)) return fail(last_error_text());
    if (done == 0) return fail("failed to write whole buffer");
    written += done;
  }
  return {};
}

Status AtomicSave::copy_from(int source, std::uint64_t length) {
  if (auto open = still_open(); !open) return open;
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(source));
  if (handle == INVALID_HANDLE_VALUE) return fail(system_error_text(ERROR_INVALID_HANDLE));
  std::vector<unsigned char> buffer;
  std::uint64_t from = 0;
  while (from < length) {
    buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length - from, kStep)));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD done = 0;
    if (!::ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &done, &at)) {
      if (::GetLastError() != ERROR_HANDLE_EOF) return fail(last_error_text());
      done = 0;
    }
    if (done == 0) return fail("the source file became shorter while it was copied");
    if (auto written = write(buffer.data(), done); !written) return written;
    from += done;
  }
  return {};
}

Status AtomicSave::commit() {
  if (failed_) return Error{*failed_};
  if (committed_) return {};
  // The bytes reach the disk before the name does, so a power cut never
  // leaves the target empty or partial.
  if (!::FlushFileBuffers(file_->handle.get())) return fail(last_error_text());
  // A close error (a network share reporting a late write failure) is a
  // failed write.
  if (!file_->handle.close()) return fail(last_error_text());
  const NativePaths& paths = file_->paths;
  // A target made read-only since begin(): NTFS refuses to replace it, but
  // not every file system behind the API does (some network shares, wine);
  // the rule is the program's, so it is checked here as well.
  if (const DWORD attributes = ::GetFileAttributesW(paths.target.c_str());
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return fail(system_error_text(ERROR_ACCESS_DENIED));
  }
  // No copy across volumes, no write-through: the temporary file is a
  // sibling, and it has been flushed already.
  if (::MoveFileExW(paths.temporary.c_str(), paths.target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    committed_ = true;
    return {};
  }
  DWORD code = ::GetLastError();
  if (code == ERROR_ACCESS_DENIED) {
    const DWORD second = rename_through_handle(paths.temporary, paths.absolute_target);
    if (second == 0) {
      committed_ = true;
      return {};
    }
    // The first refusal says more to the user, except for a folder in the way.
    if (second == ERROR_DIR_NOT_EMPTY) code = second;
  }
  return fail(system_error_text(static_cast<int>(code)));
}

}  // namespace velira
