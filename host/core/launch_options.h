#pragma once
// What a launch's arguments ask of the host besides the files: the
// options both hosts read, and the launch paths with the file URLs that
// name no local file reported.

#include <string>
#include <string_view>
#include <vector>

namespace velira {

struct HostOptions {
  bool automation = false;        // let a WebDriver drive the web views
  bool developer_extras = false;  // the web inspector (--devtools)
};

// A POSIX launch's arguments as UTF-8 text, the program's path first; one
// that is not (a file name in a legacy encoding) cannot travel to the page
// and is left out with a warning on standard error.
std::vector<std::string> launch_arguments(int argc, const char* const* argv);

// `arguments` is a complete argument list, the program's path first.
HostOptions host_options(const std::vector<std::string>& arguments);

// Launch paths of one launch (paths_from_args); file URLs that name no
// local path are left out with a warning on standard error.
std::vector<std::string> launch_paths(const std::vector<std::string>& arguments, std::string_view working_directory);

}  // namespace velira
