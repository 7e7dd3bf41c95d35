/*
 * Fills the host's route table: the common routes first, then title, closing and recovery for the
 * calling window, then events, dialogs, the URL opener and the About command. Routes that act on a
 * window are given windows.find to reach it.
 */
#include "host/win/routes.h"

#include <string>

#include "config/app_config.h"
#include "host/core/caller_routes.h"
#include "host/core/wide_text_windows.h"
#include "host/win/dialogs.h"
#include "host/win/opener.h"

namespace velira {

namespace {

void add_window_operations(RouteTable& routes, const WindowRoutes& windows) {
  add_window_routes<AppWindow>(
      routes, windows.find,
      [](AppWindow& window, const std::string& title) {
        ::SetWindowTextW(window.hwnd(), wide_from_utf8(title).value_or(std::wstring()).c_str());
      },
      [](AppWindow& window) { window.destroy_soon(); });
  add_recovery_routes<AppWindow>(routes, windows.find, [](AppWindow& window) -> PageRecovery& { return window.recovery(); });
}

}  // namespace

void register_routes(RouteTable& routes, const CommonRouteContext& common, const WindowRoutes& windows) {
  add_common_routes(routes, common);
  add_window_operations(routes, windows);
  add_event_emit(routes, windows.emit);
  add_dialog_operations(routes, windows, common.grants);
  add_opener_operation(routes, windows);
  // The callback is copied into the handler, so this command does not need `windows` to outlive
  // registration.
  routes.add_command("show_about", [show = windows.show_about](const Call&, ReplyPtr reply) {
    show();
    reply->resolve(nullptr);
  });
}

}  // namespace velira
