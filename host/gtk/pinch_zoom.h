#pragma once
// Touchpad pinches for the page. The web view would zoom the whole page (the
// toolbar with it); the window catches the gesture first and sends the page
// the event "velira:pinch" ({ phase: "begin" | "update" | "end", scale: since
// the gesture began, x, y: the pointer in the view }), which the viewer
// turns into its own zoom.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

namespace velira {

inline constexpr std::string_view kPinchEvent = "velira:pinch";

void forward_pinch_gestures(GtkWindow* window, WebKitWebView* view);

}  // namespace velira
