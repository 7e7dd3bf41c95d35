/*
 * Packs a launch into one JSON object and unpacks it again. Decoding accepts all or nothing: size,
 * shape, types and text are checked in turn, and a single bad argument refuses the whole message.
 */
#include "host/core/launch_message.h"

#include <nlohmann/json.hpp>

#include "host/core/utf8.h"

namespace velira {

std::string encode_launch_message(const LaunchMessage& message) {
  // dump() throws on a string that is not valid UTF-8, so the caller must pass valid text.
  return nlohmann::json{{"arguments", message.arguments}, {"cwd", message.working_directory}}.dump();
}

std::optional<LaunchMessage> decode_launch_message(std::string_view text) {
  if (text.size() > kMaxLaunchMessageBytes) return std::nullopt;
  const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, a failed parse gives a discarded value, which is no object, so this test
  // covers broken JSON too.
  if (!json.is_object()) return std::nullopt;
  const auto arguments = json.find("arguments");
  const auto cwd = json.find("cwd");
  if (arguments == json.end() || !arguments->is_array() || cwd == json.end() || !cwd->is_string()) {
    return std::nullopt;
  }
  LaunchMessage message;
  message.working_directory = cwd->get<std::string>();
  for (const auto& argument : *arguments) {
    if (!argument.is_string()) return std::nullopt;
    message.arguments.push_back(argument.get<std::string>());
  }
  // The parser takes escapes for unpaired surrogates: text the core cannot carry.
  if (!is_utf8(message.working_directory)) return std::nullopt;
  for (const auto& argument : message.arguments) {
    if (!is_utf8(argument)) return std::nullopt;
  }
  return message;
}

}  // namespace velira
