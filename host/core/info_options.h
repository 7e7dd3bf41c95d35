#pragma once
// The options that only ask about the program (--help, --version): answered
// on standard output before anything else starts, so they need no display
// and never reach a running instance.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velira {

enum class InfoRequest {
  None,     // start (or hand the launch over) as usual
  Help,     // print usage_text() and exit 0
  Version,  // print version_text() and exit 0
};

// `arguments` is a complete argument list, the program's path first. The
// first of --help, -h or --version before "--" decides; other options are
// left to the rest of the program.
InfoRequest info_request(const std::vector<std::string>& arguments);

// "Velira PDF 1.1.0" and a line break.
std::string version_text();

// A short usage for `program` (the name the user typed).
std::string usage_text(std::string_view program);

// What a launch asking about the program prints, or nothing when it asks
// for a start; the usage names the program as `arguments[0]` ends.
std::optional<std::string> info_answer(const std::vector<std::string>& arguments);

}  // namespace velira
