/*
 * Checks where the profile's data and cache folders lie, following the XDG variables or else HOME.
 * Each test changes the process's environment through an object that restores it at the end, so
 * the tests do not affect each other.
 */
#include "host/core/profile_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace velira {
namespace {

// Sets environment variables for one test and puts the old values back.
class Environment {
 public:
  // A null value unsets the variable. The old value is copied before the change, since the pointer
  // from getenv may not survive setenv, and nullopt keeps "was unset" apart from "was empty".
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~Environment() {
    // Goes backwards because a variable may have been set several times: the value saved first is
    // the one from before the test and must be written last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ProfileFolder, XdgFoldersNamedAfterTheIdentifier) {
  Environment environment;
  // The slash at the end must not lead to a double slash in the result.
  environment.set("XDG_DATA_HOME", "/data/home/");
  environment.set("XDG_CACHE_HOME", "/cache/home");
  const auto folders = profile_folders();
  ASSERT_TRUE(folders) << folders.error().message;
  EXPECT_EQ(folders->data, "/data/home/com.velirastudio.velirapdf");
  EXPECT_EQ(folders->cache, "/cache/home/com.velirastudio.velirapdf");
}

TEST(ProfileFolder, HomeFoldersWhenXdgIsUnsetEmptyOrRelative) {
  Environment environment;
  environment.set("HOME", "/home/someone");
  // The cast gives the list one element type; a bare nullptr beside string literals would not
  // compile.
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/data"}) {
    SCOPED_TRACE(value ? value : "(unset)");
    environment.set("XDG_DATA_HOME", value);
    environment.set("XDG_CACHE_HOME", value);
    const auto folders = profile_folders();
    ASSERT_TRUE(folders) << folders.error().message;
    EXPECT_EQ(folders->data, "/home/someone/.local/share/com.velirastudio.velirapdf");
    EXPECT_EQ(folders->cache, "/home/someone/.cache/com.velirastudio.velirapdf");
  }
}

}  // namespace
}  // namespace velira
