/*
 * Answers a launch that only asks for the help or the version, from its argument list alone.
 * info_answer() has info_request() pick the first such option, then builds the matching text; no
 * value means the program should start.
 */
#include "host/core/info_options.h"

#include "config/app_config.h"
#include "host/core/paths_from_args.h"

namespace velira {

InfoRequest info_request(const std::vector<std::string>& arguments) {
  // Declared outside the loop so that a "--" seen by is_option() still counts for the arguments
  // after it.
  bool options_ended = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!is_option(argument, options_ended)) continue;
    if (argument == "--help" || argument == "-h") return InfoRequest::Help;
    if (argument == "--version") return InfoRequest::Version;
  }
  return InfoRequest::None;
}

std::string version_text() {
  return std::string(config::kProductName) + " " + std::string(config::kVersion) + "\n";
}

std::string usage_text(std::string_view program) {
  // The fallback serves an empty argument list and a program path that ends in a slash.
  const std::string name(program.empty() ? std::string_view("velira-pdf") : program);
  return "Usage: " + name + " [OPTION...] [FILE...]\n" +
         std::string(config::kDescription) + ".\n"
         "\n"
         "Opens each PDF file, given as a path or a file: URL, as a tab of one\n"
         "window. While the program runs, a later launch hands its files to the\n"
         "running window.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n"
         "      --         take every later argument as a file\n"
         "\n"
         "Other options are ignored.\n";
}

std::optional<std::string> info_answer(const std::vector<std::string>& arguments) {
  switch (info_request(arguments)) {
    case InfoRequest::None:
      return std::nullopt;
    case InfoRequest::Version:
      return version_text();
    case InfoRequest::Help:
      break;
  }
  std::string_view program = arguments.empty() ? std::string_view() : std::string_view(arguments.front());
  // Keeps what follows the last slash: "/usr/bin/velira-pdf" becomes "velira-pdf", and a name
  // without a slash stays whole.
  if (const auto slash = program.rfind('/'); slash != std::string_view::npos) program.remove_prefix(slash + 1);
  return usage_text(program);
}

}  // namespace velira
