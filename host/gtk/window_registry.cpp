/*
 * Walks GTK's window list afresh on each call to find a window by label, to open one under an
 * unused label, or to run an event's script in the pages.
 */
#include "host/gtk/window_registry.h"

#include "host/core/page_scripts.h"

namespace velira {

AppWindow* WindowRegistry::find(std::string_view label) const {
  for (GList* item = gtk_application_get_windows(environment_.app); item; item = item->next) {
    // Null for a GTK window with no AppWindow behind it, which find and emit both skip.
    AppWindow* window = AppWindow::from_gtk_window(GTK_WINDOW(item->data));
    if (window && window->label() == label) return window;
  }
  return nullptr;
}

AppWindow* WindowRegistry::open(const config::WindowSettings& settings) const {
  if (find(settings.label)) return nullptr;
  return AppWindow::create(environment_, settings);
}

void WindowRegistry::emit(std::string_view event, const nlohmann::json& payload) const {
  // Built once, since the pages all get the same text.
  const std::string script = host_event_script(event, payload);
  for (GList* item = gtk_application_get_windows(environment_.app); item; item = item->next) {
    if (AppWindow* window = AppWindow::from_gtk_window(GTK_WINDOW(item->data))) {
      webkit_web_view_evaluate_javascript(window->web_view(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
    }
  }
}

}  // namespace velira
