#include "host/gtk/pinch_zoom.h"

#include <nlohmann/json.hpp>

#include "host/gtk/app_window.h"
#include "host/gtk/guarded.h"

namespace velira {
namespace {

// Sends the page one step of the gesture, the pointer in the view's
// coordinates (CSS pixels of an unzoomed page).
void send_pinch(GtkGesture* gesture, WebKitWebView* view, const char* phase, double scale) {
  guarded("pinch", [&] {
    AppWindow* window = AppWindow::from_web_view(view);
    if (!window) return;
    double centre_x = 0;
    double centre_y = 0;
    gtk_gesture_get_bounding_box_center(gesture, &centre_x, &centre_y);
    int x = 0;
    int y = 0;
    gtk_widget_translate_coordinates(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)), GTK_WIDGET(view),
                                     static_cast<int>(centre_x), static_cast<int>(centre_y), &x, &y);
    window->emit(kPinchEvent, {{"phase", phase}, {"scale", scale}, {"x", x}, {"y", y}});
  });
}

void on_begin(GtkGesture* gesture, GdkEventSequence*, gpointer view) {
  send_pinch(gesture, WEBKIT_WEB_VIEW(view), "begin", 1.0);
}

void on_scale_changed(GtkGestureZoom* gesture, double scale, gpointer view) {
  send_pinch(GTK_GESTURE(gesture), WEBKIT_WEB_VIEW(view), "update", scale);
}

void on_end(GtkGesture* gesture, GdkEventSequence*, gpointer view) {
  send_pinch(gesture, WEBKIT_WEB_VIEW(view), "end", gtk_gesture_zoom_get_scale_delta(GTK_GESTURE_ZOOM(gesture)));
}

}  // namespace

void forward_pinch_gestures(GtkWindow* window, WebKitWebView* view) {
  // In the capture phase the window's gesture sees the pinch before the web
  // view, and once it claims it the view never gets it. The window owns the
  // gesture: it goes when the window does.
  GtkGesture* gesture = gtk_gesture_zoom_new(GTK_WIDGET(window));
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(gesture), GTK_PHASE_CAPTURE);
  g_object_set_data_full(G_OBJECT(window), "velira-pinch-gesture", gesture, g_object_unref);
  g_signal_connect(gesture, "begin", G_CALLBACK(on_begin), view);
  g_signal_connect(gesture, "scale-changed", G_CALLBACK(on_scale_changed), view);
  g_signal_connect(gesture, "end", G_CALLBACK(on_end), view);
}

}  // namespace velira
