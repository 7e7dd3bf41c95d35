#pragma once
// What the bridge reads from a call's URL and writes back: the route a
// path names, and the JSON bodies of its answers.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/core/commands.h"

namespace velira {

struct BridgeTarget {
  RouteKind kind = RouteKind::Command;
  std::string name;  // percent-decoded, bytes as sent
};

// "/command/<name>" or "/op/<area>.<name>", percent-encoded; nothing for
// any other path.
std::optional<BridgeTarget> bridge_target(std::string_view url_path);

// A resolved call's body. Text that is not UTF-8 is replaced, never thrown over.
std::string resolved_body(const nlohmann::json& value);
// A refusal's body: the text as a JSON string, bytes that are not UTF-8
// (a name percent-decoded from the URL) escaped.
std::string rejected_body(const std::string& error);

}  // namespace velira
