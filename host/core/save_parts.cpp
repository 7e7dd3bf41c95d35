/*
 * Runs a save that may span several calls. A call either begins a save or takes one out of
 * `open_`, appends its body, and then puts the save back for the next part or commits it. While a
 * call writes, the save belongs to that call alone, so the lock is held only for the map and not
 * during file or body access. A failed call never puts the save back, which is what ends the
 * session.
 */
#include "host/core/save_parts.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "host/core/bridge_request.h"

namespace velira {

namespace {

// Appends the body to `save`.
Status write_body(AtomicSave& save, const BodyReader& read_body, std::size_t limit) {
  const auto exceeded = std::make_shared<bool>(false);
  const BodyReader read = limit_reader(read_body, exceeded, limit);
  std::vector<unsigned char> buffer(std::size_t{1} << 20);
  for (;;) {
    const auto got = read(buffer.data(), buffer.size());
    if (!got) {
      // A refused read looks the same for an oversized body and a broken one; only the flag shared
      // with the limiting reader tells them apart.
      if (*exceeded) return Error{body_too_large_text(limit) + ": send a larger file in parts", kBodyTooLargeStatus};
      return Error{"the page's bytes could not be read"};
    }
    if (*got == 0) return {};
    if (auto written = save.write(buffer.data(), *got); !written) return written;
  }
}

std::optional<std::uint64_t> session_id(std::string_view text) {
  std::uint64_t id = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), id);
  // The whole text must be a number: "12x", "-1", an empty text and a value past 64 bits are all
  // refused.
  if (text.empty() || failed != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

}  // namespace

Result<nlohmann::json> SaveParts::run(const CommandRequest& request, const PathGrants& grants,
                                      const HeldVersions& held, std::size_t limit) {
  const auto part = request.header("x-save-part");
  if (part && *part != "more") return Error{"x-save-part must be \"more\" or absent"};
  const bool more = part.has_value();

  std::unique_ptr<AtomicSave> save;
  std::optional<std::uint64_t> id;
  if (const auto session = request.header("x-save-session")) {
    id = session_id(*session);
    // Taking it out of the map means a second call with the same id finds nothing instead of
    // writing to the same file at the same time. A malformed id ends in the same error as an
    // unknown one.
    if (id) save = take(*id);
    if (!save) return Error{"no save in progress is called " + *session + ": it ended or failed"};
    if (request.body_kind != CommandRequest::BodyKind::Bytes) return Error{"expected binary body"};
  } else {
    const auto target = save_target(request, grants);
    if (!target) return target.error();
    auto begun = begin_save(*target, &held);
    if (!begun) return begun.error();
    save = std::move(*begun);
  }
  // On failure `save` goes, and its temporary file with it.
  if (auto written = write_body(*save, request.read_body, limit); !written) return written.error();
  // The same id goes back for later parts: a first call may answer "1", a second "1" again, and
  // the last one null after its commit.
  if (more) return nlohmann::json{{"session", std::to_string(put(std::move(save), id))}};
  if (auto committed = save->commit(); !committed) return committed.error();
  return nlohmann::json(nullptr);
}

// Leaves out a save whose part is being written at the moment.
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
  // Declared before the lock and therefore destroyed after it is released.
  std::unique_ptr<AtomicSave> given_way;  // discarded outside the lock
  std::lock_guard lock(mutex_);
  if (open_.size() >= kMaxOpenSaves) {
    // Ids only grow, so the smallest key is the save begun first.
    given_way = std::move(open_.begin()->second);
    open_.erase(open_.begin());
  }
  // The counter advances even when `id` is given, so ids may skip numbers but are not handed out
  // twice.
  const auto key = id.value_or(next_id_++);
  open_.emplace(key, std::move(save));
  return key;
}

}  // namespace velira
