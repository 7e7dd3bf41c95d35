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

namespace velira {

// Saves begun and not yet ended, at most this many: a page that went away
// mid-save leaves one behind, and the oldest gives way to a new one.
inline constexpr std::size_t kMaxOpenSaves = 4;

class SaveParts {
 public:
  struct Answer {
    std::optional<std::string> error;  // the text for the page, or nothing
    int status = 400;                  // with an error: 413 for a body over the limit
    nlohmann::json value;              // without: null, or { session } while parts are due
  };

  // One save_pdf call; bodies over `limit` are refused. Blocks on the
  // file system and the body: run it off the event loop.
  // `held`: the file versions pages read, for a base that changed since.
  Answer run(const CommandRequest& request, const PathGrants& grants, const HeldVersions& held, std::size_t limit);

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
