#pragma once
// Launch arguments to launch paths: options are dropped (up to "--"), file
// URLs become local paths, relative paths become absolute against the
// launching process's working directory, other URLs pass through unchanged.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velira {

enum class PathRule {
  Posix,    // file:///home/a%20b.pdf -> /home/a b.pdf
  Windows,  // file:///C:/a%20b.pdf -> C:\a b.pdf, file://srv/share/a.pdf -> \\srv\share\a.pdf
};

#ifdef _WIN32
inline constexpr PathRule kNativePathRule = PathRule::Windows;
#else
inline constexpr PathRule kNativePathRule = PathRule::Posix;
#endif

// The local path a file URL names under `rule`, or nothing when `url` is not
// a file URL or cannot be converted (a foreign host on POSIX, no drive
// letter on Windows, segments that do not decode to UTF-8).
std::optional<std::string> file_url_to_path(std::string_view url, PathRule rule);

struct LaunchPaths {
  std::vector<std::string> paths;
  std::vector<std::string> dropped;  // file URLs that name no local path
};

// `arguments` is a complete argument list, the program's path first;
// `working_directory` is the launching process's (empty: paths stay as given).
LaunchPaths paths_from_args(const std::vector<std::string>& arguments, std::string_view working_directory,
                            PathRule rule = kNativePathRule);

// True for "--" and options before it: arguments that are not launch paths.
// `options_ended` tracks whether "--" was seen.
bool is_option(std::string_view argument, bool& options_ended);

}  // namespace velira
