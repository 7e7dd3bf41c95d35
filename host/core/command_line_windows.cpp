#include "host/core/command_line_windows.h"

#include <windows.h>
#include <shellapi.h>

#include "host/core/wide_text_windows.h"

namespace velira {

CommandLineArguments utf8_arguments(int argc, const wchar_t* const* argv) {
  CommandLineArguments result;
  for (int i = 0; i < argc; ++i) {
    if (auto argument = utf8_from_wide(argv[i])) {
      result.arguments.push_back(std::move(*argument));
    } else {
      ++result.not_text;
    }
  }
  return result;
}

CommandLineArguments split_command_line(std::wstring_view command_line) {
  // An empty line would make CommandLineToArgvW answer with this program's
  // own path: an empty line has no arguments at all.
  if (command_line.empty()) return {};
  const std::wstring text(command_line);
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(text.c_str(), &argc);
  if (!argv) return {};
  CommandLineArguments result = utf8_arguments(argc, argv);
  ::LocalFree(argv);
  return result;
}

CommandLineArguments launch_arguments() {
  const wchar_t* line = ::GetCommandLineW();
  return split_command_line(line ? std::wstring_view(line) : std::wstring_view());
}

}  // namespace velira
