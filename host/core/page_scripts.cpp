#include "host/core/page_scripts.h"

namespace velira {

std::string host_event_script(std::string_view event, const nlohmann::json& payload) {
  constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
  return "window.__veliraHostEmit && window.__veliraHostEmit(" + nlohmann::json(event).dump(-1, ' ', false, kReplace) +
         ", " + payload.dump(-1, ' ', false, kReplace) + ");";
}

}  // namespace velira
