#pragma once
// The app, local-file and command schemes on WebView2: its
// WebResourceRequested event carries each request to the core's answers
// (the bundle, granted files, the route table), and the answers back.

#include "host/core/bridge_call.h"
#include "host/core/bundle.h"
#include "host/core/commands.h"
#include "host/core/held_versions.h"
#include "host/core/local_files.h"
#include "host/win/app_window.h"

namespace velira {

// What the schemes serve from; all of it outlives the windows.
struct SchemeSources {
  const Bundle& bundle;
  const PathGrants& grants;
  HeldVersions& held;
  const RouteTable& routes;
  const BridgeThreads& bridge_threads;
};

void serve_app_schemes(AppWindow& window, ICoreWebView2Environment* environment, const SchemeSources& sources);

}  // namespace velira
