#pragma once

#include <webkit2/webkit2.h>

namespace velira {

// Keeps `view` on the application's own pages: navigations to any other
// origin and requests for new windows are refused. Links meant for the
// outside world go through hostBridge.opener instead.
void lock_navigation(WebKitWebView* view);

}  // namespace velira
