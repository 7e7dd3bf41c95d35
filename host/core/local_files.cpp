#include "host/core/local_files.h"

#include <charconv>
#include <memory>

#include "host/core/atomic_save.h"
#include "host/core/local_paths.h"
#include "host/core/regular_file.h"
#include "host/core/save_pdf.h"

namespace velira {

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

namespace {

std::optional<SaveBase> save_base(const CommandRequest& request, const PathGrants& grants, std::string& error) {
  const auto header = request.header("x-save-base");
  if (!header) return std::nullopt;
  auto path = path_from_header(*header, error);
  if (!path) return std::nullopt;
  if (!is_absolute_path(*path) || !grants.may_read(*path)) {
    error = "reading from " + *path + " is not allowed: it was not opened by the user";
    return std::nullopt;
  }
  SaveBase base{std::move(*path), 0, std::string(request.header("x-save-base-validator").value_or(""))};
  const auto length = request.header("x-save-base-length").value_or("");
  const auto [end, failed] = std::from_chars(length.data(), length.data() + length.size(), base.length);
  if (length.empty() || failed != std::errc() || end != length.data() + length.size() || base.validator.empty()) {
    error = "x-save-base-length must be a byte count and x-save-base-validator the file's entity tag";
    return std::nullopt;
  }
  return base;
}

}  // namespace

SaveTarget save_target(const CommandRequest& request, const PathGrants& grants) {
  const auto header = request.header("x-save-path");
  if (!header) return {{}, "missing x-save-path header", {}};
  std::string error;
  auto path = path_from_header(*header, error);
  if (!path) return {{}, error, {}};
  if (request.body_kind != CommandRequest::BodyKind::Bytes) return {{}, "expected binary body", {}};
  // An empty path fails in the save itself, before anything is written.
  if (!path->empty() && !is_absolute_path(*path)) return {{}, "the save path must be absolute: " + *path, {}};
  if (!path->empty() && !grants.may_write(*path)) {
    return {{}, "saving to " + *path + " is not allowed: it was not chosen in the Save dialog", {}};
  }
  auto base = save_base(request, grants, error);
  if (!error.empty()) return {{}, error, {}};
  return {std::move(*path), std::nullopt, std::move(base)};
}

std::unique_ptr<AtomicSave> begin_save(const std::string& path, const std::optional<SaveBase>& base, std::string& error) {
  OpenedFile source;
  if (base) {
    source = open_regular_file(base->path);
    if (!source.fd) {
      error = source.error;
      return nullptr;
    }
    if (source.validator != base->validator || source.size < base->length) {
      error = "the file changed on disk since it was opened: " + base->path;
      return nullptr;
    }
  }
  auto save = AtomicSave::begin(path, error);
  if (!save) return nullptr;
  if (base) {
    if (auto failed = save->copy_from(source.fd.get(), base->length)) {
      error = *failed;
      return nullptr;
    }
  }
  return save;
}

std::optional<std::string> save_streamed(const std::string& path, const BodyReader& read_body,
                                         const std::optional<SaveBase>& base) {
  std::string error;
  const auto save = begin_save(path, base, error);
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

}  // namespace velira
