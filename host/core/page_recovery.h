#pragma once
// What a window's page needs to come back after its web process died: the
// tabs it had open, in order, the active one, and each tab's unsaved
// bookmark edits, kept in the host's memory only (never on disk), and the
// rule for what a crash does: the first one reloads the page, which gets
// its tabs back and tells the user; another within a minute asks the user
// first instead of reloading for ever.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/core/result.h"

namespace velira {

// Tabs kept at most, and the largest state (as JSON text) a page may keep.
inline constexpr std::size_t kMaxKeptTabs = 1000;
inline constexpr std::size_t kMaxKeptStateBytes = 8u << 20;

// The state as the page sends it, checked field by field:
//   { tabs: [{ path, bookmarks, deletedOutline, bookmarksDirty, lastFingerprint }], active, notKept }
// `path` a non-empty string; `bookmarks` a list of { title, pageIndex, left,
// top } (title a string, pageIndex a whole number >= 0, left and top numbers
// or null); `deletedOutline` a list of index paths (lists of whole numbers
// >= 0); `bookmarksDirty` true or false; `lastFingerprint` a string or null;
// `active` an index into `tabs`, or null with no tabs; `notKept` how many
// tabs the page had to leave out to stay within the limits (a whole number,
// handed back so the page can say so). Absent fields take
// their empty values. The failure says what is wrong.
Status check_page_state(const nlohmann::json& state);

class PageRecovery {
 public:
  enum class Step {
    Reload,  // reload now; the page gets its state back
    Ask,     // crashed again within a minute: ask before reloading
  };

  // Keeps `state` (checked) as what the page has now.
  Status keep(const nlohmann::json& state);

  // The page's process died at `now_us` (a monotonic clock).
  Step crashed(std::int64_t now_us);
  // The user chose to reload after Ask.
  void reload_chosen();

  // Asked by a page as it starts: after a crash, the kept state and
  // { recovered: true } once; otherwise null. The state stays kept for
  // another crash.
  nlohmann::json restore();

 private:
  nlohmann::json state_;              // null until the page keeps something
  std::optional<std::int64_t> last_crash_;
  bool recovering_ = false;           // the next restore hands the state over
};

}  // namespace velira
