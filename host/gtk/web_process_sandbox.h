#pragma once

#include <webkit2/webkit2.h>

namespace velira {

// Runs the context's web processes inside WebKit's bubblewrap sandbox. Call
// before the context's first web view.
void sandbox_web_processes(WebKitWebContext* context);

}  // namespace velira
