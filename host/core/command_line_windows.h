#pragma once
// A launch's arguments on Windows: the system hands a program its command
// line as UTF-16 text; the core works on UTF-8 (paths_from_args).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velira {

struct CommandLineArguments {
  std::vector<std::string> arguments;  // UTF-8, the program's path first
  std::size_t not_text = 0;            // arguments left out: not valid UTF-16 (an unpaired surrogate)
};

// The arguments of wmain or wWinMain's split command line.
CommandLineArguments utf8_arguments(int argc, const wchar_t* const* argv);
// A whole command line split as CommandLineToArgvW splits it (quotes,
// backslashes before quotes), then converted.
CommandLineArguments split_command_line(std::wstring_view command_line);
// This process's own arguments (GetCommandLineW).
CommandLineArguments launch_arguments();

}  // namespace velira
