/*
 * Builds the script and payload that carry a host event into a page, and reads a page's drop
 * report back, giving nothing for a message of another shape.
 */
#include "host/core/page_scripts.h"

#include "host/core/call_args.h"

namespace velira {

std::string host_event_script(std::string_view event, const nlohmann::json& payload) {
  constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
  // The leading test makes this a no-op in a page without the function. JSON text serves as the
  // script's literals.
  return "window.__veliraHostEmit && window.__veliraHostEmit(" + nlohmann::json(event).dump(-1, ' ', false, kReplace) +
         ", " + payload.dump(-1, ' ', false, kReplace) + ");";
}

nlohmann::json file_drop_payload(const std::vector<std::string>& paths, int x, int y) {
  return {{"type", "drop"}, {"paths", paths}, {"position", {{"x", x}, {"y", y}}}};
}

std::optional<DropPoint> reported_file_drop(std::string_view message) {
  if (json_deeper_than(message, kMaxJsonDepth)) return std::nullopt;
  // With exceptions off, bad JSON yields a discarded value, which the next test refuses.
  const auto report = nlohmann::json::parse(message, nullptr, false);
  if (!report.is_object()) return std::nullopt;
  const auto kind = report.find("kind");
  if (kind == report.end() || *kind != "velira:file-drop") return std::nullopt;
  const auto position = report.find("position");
  if (position == report.end() || !position->is_object()) return std::nullopt;
  const auto x = position->find("x");
  const auto y = position->find("y");
  // A fractional coordinate such as 1.5 is refused too.
  if (x == position->end() || y == position->end() || !x->is_number_integer() || !y->is_number_integer()) {
    return std::nullopt;
  }
  return DropPoint{x->get<int>(), y->get<int>()};
}

}  // namespace velira
