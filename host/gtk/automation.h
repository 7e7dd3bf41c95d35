#pragma once

#include <webkit2/webkit2.h>

namespace velira {

class Shell;

// Lets WebKitWebDriver drive the main window's web view (tests only: the
// program is started with --automation).
void allow_automation(Shell& shell, WebKitWebContext* context);

// WebKit ignores window.print() in a view controlled by automation; this
// routes it to the view's print operation instead, so tests meet the real
// print dialog. The page's print() then returns a promise that settles once
// the dialog has been answered (and a print has finished).
void route_print_under_automation(WebKitWebView* web_view, WebKitUserContentManager* manager);

}  // namespace velira
