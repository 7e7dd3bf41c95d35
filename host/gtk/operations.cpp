#include "host/gtk/operations.h"

#include "config/app_config.h"
#include "host/gtk/app_window.h"
#include "host/gtk/bridge.h"
#include "host/gtk/dialogs.h"
#include "host/gtk/opener.h"
#include "host/gtk/shell.h"
#include "host/gtk/window_operations.h"

namespace velira {

void register_operations(Shell& shell, Bridge& bridge) {
  bridge.add_operation("app.version", [](AppWindow&, const nlohmann::json&, ReplyPtr reply) {
    reply->resolve(std::string(config::kVersion));
  });
  // Events go to every page; the page keeps its own listener list, so the
  // host only has to say whether listening is allowed.
  const auto acknowledge = [](AppWindow&, const nlohmann::json&, ReplyPtr reply) { reply->resolve(nullptr); };
  bridge.add_operation("event.listen", acknowledge);
  bridge.add_operation("event.unlisten", acknowledge);
  bridge.add_operation("event.emit", [&shell](AppWindow&, const nlohmann::json& args, ReplyPtr reply) {
    const auto event = args.find("event");
    if (event == args.end() || !event->is_string() || event->get_ref<const std::string&>().empty()) {
      reply->reject("event.emit: event must be a non-empty string");
      return;
    }
    // The host's own events (close requests, drops) come from the host only.
    if (event->get_ref<const std::string&>().starts_with("velira:")) {
      reply->reject("event.emit: " + event->get<std::string>() + " is the host's own event");
      return;
    }
    const auto payload = args.find("payload");
    shell.emit(event->get<std::string>(), payload == args.end() ? nlohmann::json(nullptr) : *payload);
    reply->resolve(nullptr);
  });
  register_window_operations(bridge);
  register_dialog_operations(bridge);
  register_opener_operations(bridge);
}

}  // namespace velira
