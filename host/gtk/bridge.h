#pragma once
// The command channel of hostBridge: "/command/<name>" for host commands,
// "/op/<area>.<name>" for shell operations, both through one route table.

#include <memory>

#include "host/core/commands.h"
#include "host/gtk/schemes.h"

namespace velira {

std::unique_ptr<SchemeHandler> bridge_scheme(const RouteTable& routes);

}  // namespace velira
