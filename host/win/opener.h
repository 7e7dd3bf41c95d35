#pragma once
// The URL opener: addresses the core lets through go to the program
// Windows has for their scheme (the default browser, the mail program).

#include "host/core/commands.h"
#include "host/win/routes.h"

namespace velira {

void add_opener_operation(RouteTable& routes, const WindowRoutes& windows);

}  // namespace velira
