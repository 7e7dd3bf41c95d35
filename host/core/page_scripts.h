#pragma once
// The scripts a host runs in a page of ours: both web views run them as
// they are.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velira {

// Hands `event` and its payload to the page's listeners (hostBridge).
std::string host_event_script(std::string_view event, const nlohmann::json& payload);

// Asks the page whether it decides about a close itself; its value is
// true when it does (it then destroys the window unless a handler keeps it).
inline constexpr std::string_view kCloseRequestScript =
    "typeof window.__veliraCloseRequested === 'function' && window.__veliraCloseRequested() === true";

}  // namespace velira
