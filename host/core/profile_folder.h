#pragma once
// Where the web view keeps its profile: local storage (the viewer's view
// history) and caches, per user, in folders named after the application
// identifier. One source file per platform picks the system's folders.

#include <optional>
#include <string>

namespace velira {

struct ProfileFolders {
  std::string data;   // what has to survive restarts
  std::string cache;  // what may be thrown away
};

// UTF-8 paths; the folders need not exist yet. Nothing, with `error` set,
// when the system names no folder for the user's data.
std::optional<ProfileFolders> profile_folders(std::string& error);

}  // namespace velira
