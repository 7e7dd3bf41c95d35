// Launch arguments (the command line and later launches), file URLs under
// both path rules, and the path part of local-file URLs.
// Input: one byte choosing the rule, then arguments separated by NUL bytes.
#include "host/core/info_options.h"
#include "host/core/local_files.h"
#include "host/core/paths_from_args.h"
#include "host/core/utf8.h"
#include "tests/fuzz/check.h"

using namespace velira;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const PathRule rule = (data[0] & 1) ? PathRule::Windows : PathRule::Posix;
  std::vector<std::string> arguments{"velira-pdf"};
  for (auto& piece : fuzz::split(fuzz::as_text(data + 1, size - 1), '\0')) arguments.push_back(std::move(piece));

  const auto launch = paths_from_args(arguments, "/home/user/Documents", rule);
  FUZZ_CHECK(launch.paths.size() + launch.dropped.size() < arguments.size());
  (void)info_request(arguments);

  for (const auto& argument : arguments) {
    if (const auto posix = file_url_to_path(argument, PathRule::Posix)) {
      FUZZ_CHECK(posix->starts_with('/'));
      FUZZ_CHECK(is_utf8(*posix));
      FUZZ_CHECK(posix->find('\0') == std::string::npos);
      // Dot segments are resolved; none comes back decoded from an escape.
      for (const auto& name : fuzz::split(*posix, '/')) FUZZ_CHECK(name != "..");
    }
    if (const auto windows = file_url_to_path(argument, PathRule::Windows)) {
      FUZZ_CHECK(windows->starts_with("\\\\") || (windows->size() >= 2 && (*windows)[1] == ':'));
      FUZZ_CHECK(windows->find('/') == std::string::npos);
      for (const auto& name : fuzz::split(*windows, '\\')) FUZZ_CHECK(name != "..");
    }
    if (const auto local = local_file_path(argument)) {
      FUZZ_CHECK(local->starts_with('/'));
      FUZZ_CHECK(local->find('\0') == std::string::npos);
    }
  }
  return 0;
}
