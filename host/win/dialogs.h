#pragma once
// The native dialogs pages ask for: message, confirm and Save / Don't Save /
// Cancel boxes (TaskDialog), Open and Save (the shell's file dialogs). Each
// is modal to the calling window and runs on the UI thread.

#include "host/core/commands.h"
#include "host/core/local_files.h"
#include "host/win/routes.h"

namespace velira {

void add_dialog_operations(RouteTable& routes, const WindowRoutes& windows, PathGrants& grants);

}  // namespace velira
