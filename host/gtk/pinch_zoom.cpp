#include "host/gtk/pinch_zoom.h"

#include <nlohmann/json.hpp>

#include "host/gtk/app_window.h"
#include "host/gtk/guarded.h"

namespace velira {
namespace {

const char* phase_name(GdkTouchpadGesturePhase phase) {
  switch (phase) {
    case GDK_TOUCHPAD_GESTURE_PHASE_BEGIN:
      return "begin";
    case GDK_TOUCHPAD_GESTURE_PHASE_UPDATE:
      return "update";
    default:
      return "end";  // ended or cancelled
  }
}

// The capture phase: the window sees the event before the web view does.
gboolean on_captured_event(GtkWidget*, GdkEvent* event, gpointer view) {
  if (event->type != GDK_TOUCHPAD_PINCH) return FALSE;
  return guarded("pinch", [&]() -> gboolean {
    const GdkEventTouchpadPinch& pinch = event->touchpad_pinch;
    AppWindow* window = AppWindow::from_web_view(WEBKIT_WEB_VIEW(view));
    if (!window) return FALSE;
    // The pointer in the view's coordinates (CSS pixels of an unzoomed page).
    int x = 0;
    int y = 0;
    gtk_widget_translate_coordinates(gtk_get_event_widget(event), GTK_WIDGET(view), static_cast<int>(pinch.x),
                                     static_cast<int>(pinch.y), &x, &y);
    window->emit(kPinchEvent, {{"phase", phase_name(static_cast<GdkTouchpadGesturePhase>(pinch.phase))},
                               {"scale", pinch.scale},
                               {"x", x},
                               {"y", y}});
    return TRUE;
  }, FALSE);
}

}  // namespace

void forward_pinch_gestures(GtkWindow* window, WebKitWebView* view) {
  g_signal_connect(window, "captured-event", G_CALLBACK(on_captured_event), view);
}

}  // namespace velira
