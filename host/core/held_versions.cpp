/*
 * Keeps duplicated descriptors in a list ordered by use, matched on path and validator together,
 * with one mutex around every access. Holding a version moves it to the front or adds it there,
 * and the entry at the back goes once capacity is exceeded.
 */
#include "host/core/held_versions.h"

#include <algorithm>

namespace velira {

void HeldVersions::hold(const std::string& path, const std::string& validator, int fd) {
  std::lock_guard lock(mutex_);
  const auto same = std::find_if(held_.begin(), held_.end(),
                                 [&](const Held& held) { return held.path == path && held.validator == validator; });
  if (same != held_.end()) {
    // Relinks the existing node, so no second descriptor is made.
    held_.splice(held_.begin(), held_, same);
    return;
  }
  UniqueFd own(::dup(fd));
  if (!own || capacity_ == 0) return;
  held_.push_front(Held{path, validator, std::move(own)});
  if (held_.size() > capacity_) held_.pop_back();
}

UniqueFd HeldVersions::open(const std::string& path, const std::string& validator) const {
  std::lock_guard lock(mutex_);
  for (const auto& held : held_) {
    if (held.path == path && held.validator == validator) return UniqueFd(::dup(held.fd.get()));
  }
  return UniqueFd();
}

}  // namespace velira
