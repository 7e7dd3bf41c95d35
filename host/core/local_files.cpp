#include "host/core/local_files.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <variant>

#include "host/core/atomic_save.h"
#include "host/core/local_paths.h"
#include "host/core/regular_file.h"
#include "host/core/percent_encoding.h"
#include "host/core/utf8.h"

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

// The header must be visible ASCII or a tab, byte by byte.
bool is_header_text(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
  });
}

}  // namespace

std::optional<std::string> path_from_header(std::string_view header, std::string& error) {
  if (!is_header_text(header)) {
    error = "failed to convert header to a str";
    return std::nullopt;
  }
  std::string path = percent_decode(header);
  if (const auto invalid = validate_utf8(path)) {
    error = invalid->message();
    return std::nullopt;
  }
  return path;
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

SaveTarget refused(std::string error) {
  SaveTarget target;
  target.error = std::move(error);
  return target;
}

}  // namespace

SaveTarget save_target(const CommandRequest& request, const PathGrants& grants) {
  const auto header = request.header("x-save-path");
  if (!header) return refused("missing x-save-path header");
  std::string error;
  auto path = path_from_header(*header, error);
  if (!path) return refused(error);
  if (request.body_kind != CommandRequest::BodyKind::Bytes) return refused("expected binary body");
  // An empty path fails in the save itself, before anything is written.
  if (!path->empty() && !is_absolute_path(*path)) return refused("the save path must be absolute: " + *path);
  if (!path->empty() && !grants.may_write(*path)) {
    return refused("saving to " + *path + " is not allowed: it was not chosen in the Save dialog");
  }
  auto base = save_base(request, grants, error);
  if (!error.empty()) return refused(error);
  std::optional<std::string> replaces;
  if (const auto version = request.header("x-save-replaces")) replaces = std::string(*version);
  return {std::move(*path), std::nullopt, std::move(base), std::move(replaces)};
}

namespace {

std::string changed_on_disk(const std::string& path) { return "the file changed on disk since it was opened: " + path; }

// The bytes of the base's version: the file itself while it is that
// version, else the version held since the page read it, unless the save
// is about to replace the changed file.
std::variant<UniqueFd, std::string> open_base(const SaveBase& base, const std::string& target,
                                              const HeldVersions* held) {
  OpenedFile current = open_regular_file(base.path);
  if (current.fd && current.validator == base.validator) {
    if (current.size < base.length) return changed_on_disk(base.path);
    return std::move(current.fd);
  }
  if (held && !replaces_same_file(target, base.path)) {
    if (UniqueFd kept = held->open(base.path, base.validator)) return kept;
  }
  return current.fd ? changed_on_disk(base.path) : current.error;
}

}  // namespace

std::unique_ptr<AtomicSave> begin_save(const SaveTarget& target, const HeldVersions* held, std::string& error) {
  if (target.replaces) {
    // Only a file that is there can be someone else's newer content.
    const OpenedFile current = open_regular_file(target.path);
    if (current.fd && current.validator != *target.replaces) {
      error = changed_on_disk(target.path);
      return nullptr;
    }
  }
  UniqueFd source;
  if (target.base) {
    auto opened = open_base(*target.base, target.path, held);
    if (auto* failed = std::get_if<std::string>(&opened)) {
      error = *failed;
      return nullptr;
    }
    source = std::move(std::get<UniqueFd>(opened));
  }
  auto save = AtomicSave::begin(target.path, error);
  if (!save) return nullptr;
  if (target.base) {
    if (auto failed = save->copy_from(source.get(), target.base->length)) {
      error = *failed;
      return nullptr;
    }
  }
  return save;
}

std::optional<std::string> save_streamed(const std::string& path, const BodyReader& read_body,
                                         const std::optional<SaveBase>& base, const HeldVersions* held,
                                         const std::optional<std::string>& replaces) {
  std::string error;
  const auto save = begin_save(SaveTarget{path, std::nullopt, base, replaces}, held, error);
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
