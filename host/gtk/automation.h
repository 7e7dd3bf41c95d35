#pragma once

#include <webkit2/webkit2.h>

namespace velira {

class Shell;

// Lets WebKitWebDriver drive the main window's web view (tests only: the
// program is started with --automation).
void allow_automation(Shell& shell, WebKitWebContext* context);

}  // namespace velira
