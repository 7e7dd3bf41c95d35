#pragma once
// save_pdf as the bridge runs it. One call carries at most the bridge's body
// limit, so a larger file comes in parts: the first call (header
// x-save-part: more) is checked and begun as a whole save would be and
// answers { session: <id> }; each later call names the save
// (x-save-session: <id>) and adds its bytes; the call without
// x-save-part: more commits it. A part that fails discards the whole save,
// and the target stays as it was.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/core/atomic_save.h"
#include "host/core/commands.h"
#include "host/core/local_files.h"
#include "host/core/result.h"

namespace velira {

// Saves begun and not yet ended, at most this many: a page that went away
// mid-save leaves one behind, and the oldest gives way to a new one.
inline constexpr std::size_t kMaxOpenSaves = 4;

class SaveParts {
 public:
  // One save_pdf call: null, or { session } while parts are due; bodies
  // over `limit` are refused (413). Blocks on the file system and the body:
  // run it off the event loop.
  // `held`: the file versions pages read, for a base that changed since.
  Result<nlohmann::json> run(const CommandRequest& request, const PathGrants& grants, const HeldVersions& held,
                             std::size_t limit);

  std::size_t open_count() const;

 private:
  std::unique_ptr<AtomicSave> take(std::uint64_t id);
  // Keeps `save` for its next part, under `id` or a new one.
  std::uint64_t put(std::unique_ptr<AtomicSave> save, std::optional<std::uint64_t> id);

  mutable std::mutex mutex_;
  std::map<std::uint64_t, std::unique_ptr<AtomicSave>> open_;
  std::uint64_t next_id_ = 1;
};

}  // namespace velira
