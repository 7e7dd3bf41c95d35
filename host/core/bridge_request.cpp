#include "host/core/bridge_request.h"

#include "host/core/percent_encoding.h"
#include "host/core/utf8.h"

namespace velira {

std::optional<BridgeTarget> bridge_target(std::string_view url_path) {
  static constexpr std::string_view kCommandPrefix = "/command/";
  static constexpr std::string_view kOperationPrefix = "/op/";
  std::string path = percent_decode(url_path);
  if (path.starts_with(kCommandPrefix)) return BridgeTarget{RouteKind::Command, path.substr(kCommandPrefix.size())};
  if (path.starts_with(kOperationPrefix)) {
    return BridgeTarget{RouteKind::Operation, path.substr(kOperationPrefix.size())};
  }
  return std::nullopt;
}

std::string resolved_body(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string rejected_body(const std::string& error) { return nlohmann::json(escape_invalid_utf8(error)).dump(); }

}  // namespace velira
