// window.* operations on the calling window: the two the pages use.
#include "host/core/caller_routes.h"
#include "host/gtk/routes.h"

namespace velira {

void add_window_operations(RouteTable& routes, const WindowRegistry& windows) {
  add_window_routes<AppWindow>(
      routes, [&windows](std::string_view label) { return windows.find(label); },
      [](AppWindow& window, const std::string& title) { gtk_window_set_title(window.gtk_window(), title.c_str()); },
      [](AppWindow& window) { window.destroy_soon(); });
}

}  // namespace velira
