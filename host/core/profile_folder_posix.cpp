/*
 * Derives the data and cache folders from the environment, with the home folder as fallback. An
 * empty string stands for "not known" between the helpers and becomes an error at the end; nothing
 * is created or looked up on disk.
 */
#include "host/core/profile_folder.h"

// The XDG base directories: $XDG_DATA_HOME and $XDG_CACHE_HOME, else
// ~/.local/share and ~/.cache. A relative value is ignored, as the XDG rules
// ask.

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "config/app_config.h"

namespace velira {

namespace {

std::string home_folder() {
  // An empty HOME counts as unset; the user database is asked next.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry also returns 0, with `found` left null. `pw_dir` points into `buffer`,
  // so it is copied out before returning.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
    return found->pw_dir;
  }
  return {};
}

std::string base_folder(const char* variable, std::string_view fallback, const std::string& home) {
  if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
  return home.empty() ? std::string() : home + "/" + std::string(fallback);
}

// "/data//" and "/data" both give "/data/" plus the identifier; "/" keeps its single slash.
std::string in_folder(std::string base) {
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base != "/") base += '/';
  return base + std::string(config::kIdentifier);
}

}  // namespace

Result<ProfileFolders> profile_folders() {
  const std::string home = home_folder();
  const std::string data = base_folder("XDG_DATA_HOME", ".local/share", home);
  const std::string cache = base_folder("XDG_CACHE_HOME", ".cache", home);
  // An unknown home matters only if one of the two variables gave no absolute path.
  if (data.empty() || cache.empty()) return Error{"the user's home folder is not known (HOME is not set)"};
  return ProfileFolders{in_folder(data), in_folder(cache)};
}

}  // namespace velira
