#pragma once
// What a later launch hands to the running instance where the system has no
// single-instance service of its own (Windows: a named pipe): its
// arguments and its working directory, as one JSON message.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velira {

struct LaunchMessage {
  std::vector<std::string> arguments;  // UTF-8, the program's path first
  std::string working_directory;       // UTF-8
};

// The most a message may hold: far more than any command line.
inline constexpr std::size_t kMaxLaunchMessageBytes = 1u << 20;

std::string encode_launch_message(const LaunchMessage& message);
// Nothing when `text` is not a message of this form (another program
// writing to the pipe, a message cut short).
std::optional<LaunchMessage> decode_launch_message(std::string_view text);

}  // namespace velira
