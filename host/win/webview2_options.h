#pragma once
// The options every WebView2 environment of the program starts with: the
// program's own URL schemes (secure, with the app origin allowed to fetch
// from the other two) and the language.

#include <windows.h>

#include "WebView2.h"

#include "host/win/com_ptr.h"

namespace velira {

ComPtr<ICoreWebView2EnvironmentOptions> environment_options();

}  // namespace velira
