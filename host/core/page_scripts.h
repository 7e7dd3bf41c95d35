#pragma once
// The scripts a host runs in a page of ours: both web views run them as
// they are.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velira {

// Hands `event` and its payload to the page's listeners (hostBridge).
std::string host_event_script(std::string_view event, const nlohmann::json& payload);

// Asks the page whether it decides about a close itself; its value is
// true when it does (it then destroys the window unless a handler keeps it).
inline constexpr std::string_view kCloseRequestScript =
    "typeof window.__veliraCloseRequested === 'function' && window.__veliraCloseRequested() === true";

// Events the host sends to one page only, for hostBridge's own use.
inline constexpr std::string_view kDragDropEvent = "velira:drag-drop";

// The drag-drop event for files dropped at (x, y) in the page.
nlohmann::json file_drop_payload(const std::vector<std::string>& paths, int x, int y);

// Where a page saw files dropped, as the Windows drop script reports it
// with the files attached ({"kind": "velira:file-drop", "position": {x, y}});
// nothing for any other message.
struct DropPoint {
  int x = 0;
  int y = 0;
};
std::optional<DropPoint> reported_file_drop(std::string_view message);

}  // namespace velira
