#include "host/core/local_paths.h"

// Drive-letter and UNC paths. Two paths name the same file when the system
// gives the same final path for both, compared without regard to letter
// case as NTFS compares names. A save replaces a symbolic link itself
// (MoveFileExW), so links are not followed here either.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "host/core/local_files.h"
#include "host/core/percent_encoding.h"
#include "host/core/unique_handle_windows.h"
#include "host/core/wide_text_windows.h"

namespace velira {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_separator(char c) { return c == '\\' || c == '/'; }

// `path` opened to read its attributes only (links followed unless `flags`
// say otherwise); empty when it names nothing.
UniqueHandle open_for_attributes(const std::string& path, DWORD flags) {
  if (path.empty() || path.find('\0') != std::string::npos) return UniqueHandle();
  const auto wide = wide_from_utf8(path);
  if (!wide) return UniqueHandle();
  return UniqueHandle(::CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    flags, nullptr));
}

// The path as the system resolves it in the end ("\\?\C:\Docs\a.pdf"), or
// nothing when it names nothing.
std::optional<std::wstring> final_path(const std::string& path) {
  const UniqueHandle file = open_for_attributes(path, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  if (!file) return std::nullopt;
  std::wstring resolved(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(file.get(), resolved.data(), static_cast<DWORD>(resolved.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return std::nullopt;
    if (length < resolved.size()) {
      resolved.resize(length);
      return resolved;
    }
    resolved.resize(length + 1);
  }
}

}  // namespace

bool is_absolute_path(std::string_view path) {
  if (path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' && is_separator(path[2])) return true;
  return path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) && !is_separator(path[2]);
}

std::optional<std::string> local_file_path(std::string_view url_path) {
  if (url_path.starts_with('/')) url_path.remove_prefix(1);
  std::string path = percent_decode(url_path);
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  // Written plainly, the URL's "/" separate the folders.
  std::replace(path.begin(), path.end(), '/', '\\');
  if (!is_absolute_path(path)) return std::nullopt;
  return path;
}

bool replaces_same_file(const std::string& target, const std::string& open) {
  const auto a = final_path(target);
  const auto b = final_path(open);
  return a && b &&
         ::CompareStringOrdinal(a->data(), static_cast<int>(a->size()), b->data(), static_cast<int>(b->size()),
                                TRUE) == CSTR_EQUAL;
}

std::optional<std::string> file_identity(const std::string& path) {
  // Links followed: a tab is the file a link leads to.
  const UniqueHandle file = open_for_attributes(path, FILE_FLAG_BACKUP_SEMANTICS);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file || !::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  const auto index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(index);
}

}  // namespace velira
