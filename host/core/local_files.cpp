#include "host/core/local_files.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include "host/core/atomic_save.h"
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

SaveTarget save_target(const CommandRequest& request, const PathGrants& grants) {
  const auto header = request.header("x-save-path");
  if (!header) return {{}, "missing x-save-path header"};
  for (const char c : *header) {
    const auto byte = static_cast<unsigned char>(c);
    if (c != '\t' && (byte < 0x20 || byte > 0x7E)) return {{}, "failed to convert header to a str"};
  }
  std::string path = percent_decode(*header);
  if (const auto error = validate_utf8(path)) return {{}, error->message()};
  if (request.body_kind != CommandRequest::BodyKind::Bytes) return {{}, "expected binary body"};
  // An empty path fails in the save itself, before anything is written.
  if (!path.empty() && !path.starts_with('/')) return {{}, "the save path must be absolute: " + path};
  if (!path.empty() && !grants.may_write(path)) {
    return {{}, "saving to " + path + " is not allowed: it was not chosen in the Save dialog"};
  }
  return {std::move(path), std::nullopt};
}

std::optional<std::string> save_streamed(const std::string& path, const BodyReader& read_body) {
  std::string error;
  const auto save = AtomicSave::begin(path, error);
  if (!save) return error;
  std::vector<unsigned char> buffer(std::size_t{1} << 20);
  for (;;) {
    const auto got = read_body ? read_body(buffer.data(), buffer.size()) : std::optional<std::size_t>(0);
    if (!got) return "the page's bytes could not be read";  // the temporary file goes with `save`
    if (*got == 0) break;
    if (auto failed = save->write(buffer.data(), *got)) return failed;
  }
  return save->commit();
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
  return a && b && *a == *b;
}

}  // namespace velira
