#include "host/gtk/routes.h"

#include "config/app_config.h"
#include "host/core/caller_routes.h"
#include "host/core/common_routes.h"
#include "host/gtk/serial_queue.h"

namespace velira {

void add_window_route(RouteTable& routes, const WindowRegistry& windows, std::string name, WindowHandler handler) {
  add_caller_route<AppWindow>(
      routes, [&windows](std::string_view label) { return windows.find(label); }, std::move(name), std::move(handler));
}

namespace {

void add_about_command(RouteTable& routes, const WindowRegistry& windows) {
  // On the event loop, where windows are made: focus the About window, or
  // create it; the reply comes once it exists.
  routes.add_command("show_about", [&windows](const Call&, ReplyPtr reply) {
    if (AppWindow* about = windows.find(config::about_window().label)) {
      about->focus();
    } else {
      windows.open(config::about_window());
    }
    reply->resolve(nullptr);
  });
}

}  // namespace

void register_routes(RouteTable& routes, const RouteContext& context) {
  // Saves and look-ups block on the file system: each has a worker.
  static SerialQueue save_queue;
  static SerialQueue lookup_queue;
  add_common_routes(routes, CommonRouteContext{context.pending, context.grants, context.held, context.automation,
                                               [](Job job) { save_queue.push(std::move(job)); },
                                               [](Job job) { lookup_queue.push(std::move(job)); }});
  add_about_command(routes, context.windows);
  add_event_emit(routes, [&windows = context.windows](std::string_view event, const nlohmann::json& payload) {
    windows.emit(event, payload);
  });
  add_window_operations(routes, context.windows);
  add_dialog_operations(routes, context.windows, context.grants);
  add_opener_operations(routes, context.windows);
  add_recovery_operations(routes, context.windows);
}

}  // namespace velira
