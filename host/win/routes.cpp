#include "host/win/routes.h"

#include <string>

#include "config/app_config.h"
#include "host/core/call_args.h"
#include "host/core/caller_routes.h"
#include "host/core/wide_text_windows.h"

namespace velira {

namespace {

void add_window_route(RouteTable& routes, const WindowRoutes& windows, std::string name,
                      CallerHandler<AppWindow> handler) {
  add_caller_route<AppWindow>(routes, windows.find, std::move(name), std::move(handler));
}

void add_window_operations(RouteTable& routes, const WindowRoutes& windows) {
  add_window_route(routes, windows, "window.set_title", [](AppWindow& caller, const Call& call, ReplyPtr reply) {
    ArgReader args("window.set_title", call.args);
    const std::string title = args.required_string("title");
    if (!args.ok()) {
      reply->reject(args.error("title must be a string"));
      return;
    }
    ::SetWindowTextW(caller.hwnd(), wide_from_utf8(title).value_or(std::wstring()).c_str());
    reply->resolve(nullptr);
  });
  // No close request: the page has decided already.
  add_window_route(routes, windows, "window.destroy", [](AppWindow& caller, const Call&, ReplyPtr reply) {
    reply->resolve(nullptr);
    caller.destroy_soon();
  });
  add_recovery_routes<AppWindow>(routes, windows.find, [](AppWindow& window) -> PageRecovery& { return window.recovery(); });
}

}  // namespace

void register_routes(RouteTable& routes, const CommonRouteContext& common, const WindowRoutes& windows) {
  add_common_routes(routes, common);
  add_window_operations(routes, windows);
  add_event_emit(routes, windows.emit);
  routes.add_command("show_about", [show = windows.show_about](const Call&, ReplyPtr reply) {
    show();
    reply->resolve(nullptr);
  });
}

}  // namespace velira
