#pragma once
// The command channel of hostBridge: each call is admitted by the route
// table ("/command/<name>" for host commands, "/op/<area>.<name>" for
// operations), then its body is read and its handler run.

#include <memory>

#include "host/core/commands.h"
#include "host/gtk/schemes.h"

namespace velira {

std::unique_ptr<SchemeHandler> bridge_scheme(const RouteTable& routes);

}  // namespace velira
