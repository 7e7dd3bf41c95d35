#pragma once

#include <webkit2/webkit2.h>

namespace velira {

class Shell;

// Registers the app scheme (the asset bundle), the command channel (the
// bridge) and the local-file scheme (hostBridge.fileUrl) on the context,
// each as secure and CORS-enabled.
void register_schemes(Shell& shell, WebKitWebContext* context);

}  // namespace velira
