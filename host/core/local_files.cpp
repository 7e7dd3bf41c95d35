/*
 * Checks a page's save request against the paths the user granted and carries it out.
 * save_target() turns the headers into a SaveTarget, begin_save() compares versions on disk and
 * starts an AtomicSave with the base's bytes in it, and save_streamed() appends the body and
 * commits. A failure at any step is returned as an error before the commit. The grants are shared
 * state behind their own mutex.
 */
#include "host/core/local_files.h"

#include <algorithm>
#include <charconv>
#include <memory>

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
  // Both sets change under one lock, so a path found writable is already readable.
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

Result<std::string> path_from_header(std::string_view header) {
  if (!is_header_text(header)) return Error{"failed to convert header to a str"};
  std::string path = percent_decode(header);
  // Checked after decoding, because "%FF" is plain ASCII in the header and becomes an invalid byte
  // only here.
  if (const auto invalid = validate_utf8(path)) return Error{invalid->message()};
  return path;
}

namespace {

// The base a save names, nothing when it names none.
Result<std::optional<SaveBase>> save_base(const CommandRequest& request, const PathGrants& grants) {
  const auto header = request.header("x-save-base");
  if (!header) return std::optional<SaveBase>();
  auto path = path_from_header(*header);
  if (!path) return path.error();
  // The base's bytes end up in the saved file, so naming a base is a read and needs the read
  // grant.
  if (!is_absolute_path(*path) || !grants.may_read(*path)) {
    return Error{"reading from " + *path + " is not allowed: it was not opened by the user"};
  }
  SaveBase base{std::move(*path), 0, std::string(request.header("x-save-base-validator").value_or(""))};
  const auto length = request.header("x-save-base-length").value_or("");
  const auto [end, failed] = std::from_chars(length.data(), length.data() + length.size(), base.length);
  // from_chars stops at the first character that is no digit, so "12x" would pass as 12 without
  // the test of `end`. A missing header arrives here as an empty string and is refused as well.
  if (length.empty() || failed != std::errc() || end != length.data() + length.size() || base.validator.empty()) {
    return Error{"x-save-base-length must be a byte count and x-save-base-validator the file's entity tag"};
  }
  return std::optional<SaveBase>(std::move(base));
}

}  // namespace

Result<SaveTarget> save_target(const CommandRequest& request, const PathGrants& grants) {
  const auto header = request.header("x-save-path");
  if (!header) return Error{"missing x-save-path header"};
  auto path = path_from_header(*header);
  if (!path) return path.error();
  if (request.body_kind != CommandRequest::BodyKind::Bytes) return Error{"expected binary body"};
  // An empty path fails in the save itself, before anything is written.
  if (!path->empty() && !is_absolute_path(*path)) return Error{"the save path must be absolute: " + *path};
  if (!path->empty() && !grants.may_write(*path)) {
    return Error{"saving to " + *path + " is not allowed: it was not chosen in the Save dialog"};
  }
  auto base = save_base(request, grants);
  if (!base) return base.error();
  std::optional<std::string> replaces;
  // Without this header the target's version is not compared, and begin_save() goes ahead whatever
  // is there.
  if (const auto version = request.header("x-save-replaces")) replaces = std::string(*version);
  return SaveTarget{std::move(*path), std::move(*base), std::move(replaces)};
}

namespace {

Error changed_on_disk(const std::string& path) { return Error{"the file changed on disk since it was opened: " + path}; }

// The bytes of the base's version: the file itself while it is that
// version, else the version held since the page read it, unless the save
// is about to replace the changed file.
Result<UniqueFd> open_base(const SaveBase& base, const std::string& target, const HeldVersions* held) {
  OpenedFile current = open_regular_file(base.path);
  if (current.fd && current.validator == base.validator) {
    // The right version must also be long enough: a base of 1000 bytes cannot come from a file of
    // 800.
    if (current.size < base.length) return changed_on_disk(base.path);
    return std::move(current.fd);
  }
  // When the target is the changed base itself, saving the held bytes would wipe out the other
  // program's content, so the held version serves only other targets.
  if (held && !replaces_same_file(target, base.path)) {
    if (UniqueFd kept = held->open(base.path, base.validator)) return kept;
  }
  // A file that opened but did not match has changed; one that did not open reports its own error.
  return current.fd ? changed_on_disk(base.path) : Error{current.error};
}

}  // namespace

Result<std::unique_ptr<AtomicSave>> begin_save(const SaveTarget& target, const HeldVersions* held) {
  if (target.replaces) {
    // Only a file that is there can be someone else's newer content.
    const OpenedFile current = open_regular_file(target.path);
    if (current.fd && current.validator != *target.replaces) return changed_on_disk(target.path);
  }
  UniqueFd source;
  if (target.base) {
    // The base is opened before the save begins, so a refused base leaves no save started.
    auto opened = open_base(*target.base, target.path, held);
    if (!opened) return opened.error();
    source = std::move(*opened);
  }
  auto save = AtomicSave::begin(target.path);
  if (!save) return save;
  if (target.base) {
    // The base has to go in before any of the body: 1000 base bytes and a body of 50 make a file
    // of 1050.
    if (auto copied = (*save)->copy_from(source.get(), target.base->length); !copied) return copied.error();
  }
  return save;
}

// Looks at no grants itself, so the path and the base must have passed save_target() first.
Status save_streamed(const std::string& path, const BodyReader& read_body, const std::optional<SaveBase>& base,
                     const HeldVersions* held, const std::optional<std::string>& replaces) {
  const auto save = begin_save(SaveTarget{path, base, replaces}, held);
  if (!save) return save.error();
  std::vector<unsigned char> buffer(std::size_t{1} << 20);
  for (;;) {
    // No value means the read failed, 0 means the body has ended. A missing reader counts as an
    // empty body, which leaves just the base's bytes, if there are any.
    const auto got = read_body ? read_body(buffer.data(), buffer.size()) : std::optional<std::size_t>(0);
    if (!got) return Error{"the page's bytes could not be read"};  // the temporary file goes with `save`
    if (*got == 0) break;
    if (auto written = (*save)->write(buffer.data(), *got); !written) return written;
  }
  // Reached only once the body has ended without a failed read or write.
  return (*save)->commit();
}

}  // namespace velira
