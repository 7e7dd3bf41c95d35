#pragma once
// A page whose web process died comes back with its tabs (host/core/page_recovery.h).

#include "host/core/commands.h"
#include "host/gtk/app_window.h"
#include "host/gtk/window_registry.h"

namespace velira {

// Reloads `window`'s page when its web process dies, or asks first when it
// died twice within a minute.
void watch_page_process(AppWindow& window);

// recovery.keep { state } and recovery.restore, for the calling window.
void add_recovery_operations(RouteTable& routes, const WindowRegistry& windows);

}  // namespace velira
