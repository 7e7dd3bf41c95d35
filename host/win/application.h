#pragma once
// The Windows program: single instance, the WebView2 environment, the
// windows, the message loop.

namespace velira {

// Returns the process's exit status.
int run();

}  // namespace velira
