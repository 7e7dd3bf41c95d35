#pragma once

#include <webkit2/webkit2.h>

namespace velira {

class WindowRegistry;

// Lets WebKitWebDriver drive the main window's web view (tests only: the
// program is started with --automation).
void allow_automation(const WindowRegistry& windows, WebKitWebContext* context);

// Page scripts for views driven by tests:
// - WebKit ignores window.print() in a view controlled by automation; it is
//   routed to the view's print operation instead, so tests meet the real
//   print dialog. print() then returns a promise that settles once the
//   dialog has been answered (and a print has finished).
// - hostBridge.test.grantPaths(paths, { write }) lets tests open and save
//   fixture files the user never picked.
void add_automation_scripts(WebKitWebView* web_view, WebKitUserContentManager* manager);

}  // namespace velira
