#pragma once
// Ctrl+Tab and Ctrl+Shift+Tab for the page. GTK and the web view take these
// keys for focus navigation before a page sees them (Ctrl+Tab never arrives,
// Ctrl+Shift+Tab arrives as ISO_Left_Tab with no key name), so the window
// catches them first and hands the page a keydown for "Tab".

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velira {

void forward_tab_keys(GtkWindow* window, WebKitWebView* view);

}  // namespace velira
