#pragma once
// The app and local-file schemes on WebView2: its WebResourceRequested
// event carries each request to the core's answers, and the answers back.

#include "host/core/bundle.h"
#include "host/core/held_versions.h"
#include "host/core/local_files.h"
#include "host/win/app_window.h"

namespace velira {

void serve_app_schemes(AppWindow& window, ICoreWebView2Environment* environment, const Bundle& bundle,
                       const PathGrants& grants, HeldVersions& held);

}  // namespace velira
