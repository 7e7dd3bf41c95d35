#include "host/core/local_files.h"

#include "host/core/percent_encoding.h"
#include "host/core/utf8.h"

namespace velira {

std::optional<std::string> local_file_path(std::string_view url_path) {
  if (url_path.starts_with('/')) url_path.remove_prefix(1);
  std::string path = percent_decode(url_path);
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  // A path written plainly lost its leading "/" to the URL: it is still
  // absolute, never relative to the host's working folder.
  if (path.front() != '/') path.insert(path.begin(), '/');
  return path;
}

void PathGrants::grant_read(const std::vector<std::string>& paths) {
  std::lock_guard lock(mutex_);
  read_.insert(paths.begin(), paths.end());
}

void PathGrants::grant_write(const std::vector<std::string>& paths) {
  std::lock_guard lock(mutex_);
  read_.insert(paths.begin(), paths.end());
  write_.insert(paths.begin(), paths.end());
}

bool PathGrants::may_read(std::string_view path) const {
  std::lock_guard lock(mutex_);
  return read_.contains(path);
}

bool PathGrants::may_write(std::string_view path) const {
  std::lock_guard lock(mutex_);
  return write_.contains(path);
}

std::optional<std::string> save_refusal(const CommandRequest& request, const PathGrants& grants) {
  const auto header = request.header("x-save-path");
  if (!header || request.body_kind != CommandRequest::BodyKind::Bytes) return std::nullopt;
  const std::string path = percent_decode(*header);
  // An empty path fails in the save itself, before anything is written.
  if (path.empty() || !is_utf8(path)) return std::nullopt;
  for (const char c : *header) {
    if (c != '\t' && (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)) return std::nullopt;
  }
  if (!path.starts_with('/')) return "the save path must be absolute: " + path;
  if (!grants.may_write(path)) return "saving to " + path + " is not allowed: it was not chosen in the Save dialog";
  return std::nullopt;
}

}  // namespace velira
