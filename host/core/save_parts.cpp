#include "host/core/save_parts.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "host/core/bridge_request.h"

namespace velira {

namespace {

// Appends the body to `save`; the answer's error when that failed.
SaveParts::Answer write_body(AtomicSave& save, const BodyReader& read_body, std::size_t limit) {
  const auto exceeded = std::make_shared<bool>(false);
  const BodyReader read = limit_reader(read_body, exceeded, limit);
  std::vector<unsigned char> buffer(std::size_t{1} << 20);
  for (;;) {
    const auto got = read(buffer.data(), buffer.size());
    if (!got) {
      if (*exceeded) return {body_too_large_text(limit) + ": send a larger file in parts", kBodyTooLargeStatus, {}};
      return {"the page's bytes could not be read", 400, {}};
    }
    if (*got == 0) return {};
    if (auto failed = save.write(buffer.data(), *got)) return {failed, 400, {}};
  }
}

std::optional<std::uint64_t> session_id(std::string_view text) {
  std::uint64_t id = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (text.empty() || failed != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

}  // namespace

SaveParts::Answer SaveParts::run(const CommandRequest& request, const PathGrants& grants, const HeldVersions& held,
                                 std::size_t limit) {
  const auto part = request.header("x-save-part");
  if (part && *part != "more") return {"x-save-part must be \"more\" or absent", 400, {}};
  const bool more = part.has_value();

  std::unique_ptr<AtomicSave> save;
  std::optional<std::uint64_t> id;
  if (const auto session = request.header("x-save-session")) {
    id = session_id(*session);
    if (id) save = take(*id);
    if (!save) return {"no save in progress is called " + *session + ": it ended or failed", 400, {}};
    if (request.body_kind != CommandRequest::BodyKind::Bytes) return {"expected binary body", 400, {}};
  } else {
    const auto target = save_target(request, grants);
    if (target.error) return {target.error, 400, {}};
    std::string error;
    save = begin_save(target, &held, error);
    if (!save) return {error, 400, {}};
  }
  // On failure `save` goes, and its temporary file with it.
  if (auto failed = write_body(*save, request.read_body, limit); failed.error) return failed;
  if (more) return {std::nullopt, 0, {{"session", std::to_string(put(std::move(save), id))}}};
  if (auto failed = save->commit()) return {failed, 400, {}};
  return {std::nullopt, 0, nullptr};
}

std::size_t SaveParts::open_count() const {
  std::lock_guard lock(mutex_);
  return open_.size();
}

std::unique_ptr<AtomicSave> SaveParts::take(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto it = open_.find(id);
  if (it == open_.end()) return nullptr;
  auto save = std::move(it->second);
  open_.erase(it);
  return save;
}

std::uint64_t SaveParts::put(std::unique_ptr<AtomicSave> save, std::optional<std::uint64_t> id) {
  std::unique_ptr<AtomicSave> given_way;  // discarded outside the lock
  std::lock_guard lock(mutex_);
  if (open_.size() >= kMaxOpenSaves) {
    given_way = std::move(open_.begin()->second);
    open_.erase(open_.begin());
  }
  const auto key = id.value_or(next_id_++);
  open_.emplace(key, std::move(save));
  return key;
}

}  // namespace velira
