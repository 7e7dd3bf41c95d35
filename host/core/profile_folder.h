#pragma once
// Where the web view keeps its profile: local storage (the viewer's view
// history) and caches, per user, in folders named after the application
// identifier. One source file per platform picks the system's folders.

#include <string>

#include "host/core/result.h"

namespace velira {

struct ProfileFolders {
  std::string data;   // what has to survive restarts
  std::string cache;  // what may be thrown away
};

// UTF-8 paths; the folders need not exist yet. Refused when the system
// names no folder for the user's data.
Result<ProfileFolders> profile_folders();

}  // namespace velira
