/*
 * Turns a URL's path into an absolute file path by text alone, and compares files by asking the
 * system, so the comparisons need files that exist.
 */
#include "host/core/local_paths.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "host/core/local_files.h"
#include "host/core/percent_encoding.h"

namespace velira {

bool is_absolute_path(std::string_view path) { return path.starts_with('/'); }

std::optional<std::string> local_file_path(std::string_view url_path) {
  // An encoded path still has its own slash after this: "/%2Ftmp%2Fa.pdf" and "/tmp/a.pdf" both
  // end as "/tmp/a.pdf".
  if (url_path.starts_with('/')) url_path.remove_prefix(1);
  std::string path = percent_decode(url_path);
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  // A path written plainly lost its leading "/" to the URL: it is still
  // absolute, never relative to the host's working folder.
  if (path.front() != '/') path.insert(path.begin(), '/');
  return path;
}

namespace {

std::optional<std::string> resolved_path(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

}  // namespace

bool replaces_same_file(const std::string& target, const std::string& open) {
  const auto a = resolved_path(target);
  const auto b = resolved_path(open);
  // A target that does not exist yet has no resolved path, so the answer is false.
  return a && b && *a == *b;
}

std::optional<std::string> file_identity(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  // Device and inode together: hard links to one file get the same text.
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

}  // namespace velira
