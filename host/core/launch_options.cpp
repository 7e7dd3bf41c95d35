/*
 * Turns raw launch arguments into what the host acts on. launch_arguments() builds the list of
 * UTF-8 text, which host_options() and launch_paths() each read on their own, one for switches and
 * the other for files.
 */
#include "host/core/launch_options.h"

#include <cstdio>

#include "host/core/paths_from_args.h"
#include "host/core/utf8.h"

namespace velira {

std::vector<std::string> launch_arguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    if (is_utf8(argv[i])) {
      arguments.emplace_back(argv[i]);
    } else {
      std::fprintf(stderr, "velira-pdf: ignoring an argument that is not UTF-8 text\n");
    }
  }
  return arguments;
}

HostOptions host_options(const std::vector<std::string>& arguments) {
  HostOptions options;
  bool options_ended = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    // File arguments are passed over here, as is an "--automation" that comes after "--".
    if (!is_option(arguments[i], options_ended)) continue;
    if (arguments[i] == "--automation") options.automation = true;
    if (arguments[i] == "--devtools") options.developer_extras = true;
  }
  return options;
}

std::vector<std::string> launch_paths(const std::vector<std::string>& arguments, std::string_view working_directory) {
  auto launch = paths_from_args(arguments, working_directory);
  for (const auto& url : launch.dropped) {
    std::fprintf(stderr, "velira-pdf: ignoring a file URL that names no local file: %s\n",
                 escape_invalid_utf8(url).c_str());
  }
  // `paths` is a member of a local, which a plain return would copy, hence the explicit move.
  return std::move(launch.paths);
}

}  // namespace velira
