#include "host/gtk/operations.h"

#include "config/app_config.h"
#include "host/gtk/app_window.h"
#include "host/gtk/bridge.h"
#include "host/gtk/shell.h"

namespace velira {

void register_operations(Shell&, Bridge& bridge) {
  bridge.add_operation("app.version", [](AppWindow&, const nlohmann::json&, ReplyPtr reply) {
    reply->resolve(std::string(config::kVersion));
  });
  // Events go to every page; the page keeps its own listener list, so the
  // host only has to say whether listening is allowed.
  const auto acknowledge = [](AppWindow&, const nlohmann::json&, ReplyPtr reply) { reply->resolve(nullptr); };
  bridge.add_operation("event.listen", acknowledge);
  bridge.add_operation("event.unlisten", acknowledge);
}

}  // namespace velira
