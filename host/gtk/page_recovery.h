#pragma once
// A page whose web process died comes back with its tabs (host/core/page_recovery.h).

#include "host/gtk/app_window.h"

namespace velira {

// Reloads `window`'s page when its web process dies, or asks first when it
// died twice within a minute.
void watch_page_process(AppWindow& window);

}  // namespace velira
