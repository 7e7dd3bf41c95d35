#pragma once
// The routes that are the same on every platform: the host commands
// pending_files and save_pdf, the file look-ups, the version, listening to
// host events and, under automation, the tests' grants. Each host adds its
// window, dialog and opener routes beside them.

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/core/bridge_call.h"
#include "host/core/commands.h"
#include "host/core/held_versions.h"
#include "host/core/local_files.h"
#include "host/core/pending_files.h"

namespace velira {

struct CommonRouteContext {
  PendingFiles& pending;
  PathGrants& grants;
  const HeldVersions& held;  // the versions pages read, for saves of their edits
  bool automation = false;   // offers the tests' grant operation
  // Workers of the platform's own, each running jobs one at a time in the
  // order given: saves, and file look-ups (which can block on a hung mount).
  std::function<void(Job)> save_worker;
  std::function<void(Job)> lookup_worker;
};

void add_common_routes(RouteTable& routes, const CommonRouteContext& context);

// event.emit: a page's event, sent by `emit` to every page of the application.
using EventSender = std::function<void(std::string_view event, const nlohmann::json& payload)>;
void add_event_emit(RouteTable& routes, EventSender emit);

}  // namespace velira
