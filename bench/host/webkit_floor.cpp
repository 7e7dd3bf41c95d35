// The least any WebKitGTK program can do: a window the size of Velira's main
// window, one web view set up like Velira's (painter, acceleration policy,
// cache model, the web process's sandbox), showing a page that is nothing but page 1's marker colour.
// first_paint_vs_native.sh times it like a viewer, so the start-up time and
// memory that belong to the platform stand beside Velira's own.
//
//   build/velira_bench_webkit_floor [ignored arguments]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "config/app_config.h"
#include "host/gtk/hardware_acceleration.h"
#include "host/gtk/web_process_sandbox.h"

int main(int argc, char** argv) {
  velira::choose_painter();
  gtk_init(&argc, &argv);
  const auto& settings = velira::config::main_window();
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  velira::sandbox_web_processes(context);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), settings.width, settings.height);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  WebKitSettings* web_settings = webkit_settings_new_with_settings(
      "hardware-acceleration-policy", velira::hardware_acceleration_policy(), nullptr);
  GtkWidget* view = webkit_web_view_new_with_settings(web_settings);
  g_object_unref(web_settings);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!doctype html><html style='background:#f0f'><body></body></html>", nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
