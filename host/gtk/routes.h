#pragma once
// Every name a page can call, registered in one place (register_routes);
// each area adds its own handlers through these functions.

#include <functional>
#include <string>

#include "host/core/commands.h"
#include "host/core/local_files.h"
#include "host/core/pending_files.h"
#include "host/gtk/window_registry.h"

namespace velira {

struct RouteContext {
  const WindowRegistry& windows;
  PendingFiles& pending;
  PathGrants& grants;
  const HeldVersions& held;  // the versions pages read, for saves of their edits
  bool automation = false;  // offers the tests' grant operation
};

void register_routes(RouteTable& routes, const RouteContext& context);

// An operation that acts for the calling window.
using WindowHandler = std::function<void(AppWindow& caller, const Call& call, ReplyPtr reply)>;
void add_window_route(RouteTable& routes, const WindowRegistry& windows, std::string name, WindowHandler handler);

void add_window_operations(RouteTable& routes, const WindowRegistry& windows);
void add_dialog_operations(RouteTable& routes, const WindowRegistry& windows, PathGrants& grants);
void add_opener_operations(RouteTable& routes, const WindowRegistry& windows);
// recovery.keep { state } and recovery.restore, for the calling window (page_recovery.cpp).
void add_recovery_operations(RouteTable& routes, const WindowRegistry& windows);

}  // namespace velira
