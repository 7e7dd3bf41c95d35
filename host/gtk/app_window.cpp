#include "host/gtk/app_window.h"

#include "host/core/page_scripts.h"
#include "host/gtk/guarded.h"
#include "host/gtk/hardware_acceleration.h"
#include "host/gtk/navigation_lock.h"
#include "host/gtk/owned.h"
#include "host/gtk/tab_keys.h"
#include "host/gtk/window_icon.h"

namespace velira {

std::string_view velira_bridge_script();

namespace {

constexpr char kWindowKey[] = "velira-app-window";

GRef<WebKitUserContentManager> content_manager_with_bridge() {
  auto manager = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  const std::string source(velira_bridge_script());
  const GUniquePtr<WebKitUserScript> script(webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager.get(), script.get());
  return manager;
}

GRef<WebKitSettings> web_view_settings(const WindowEnvironment& environment) {
  return GRef<WebKitSettings>::adopt(webkit_settings_new_with_settings(
      "enable-javascript", TRUE,
      "enable-developer-extras", environment.developer_extras ? TRUE : FALSE,
      "javascript-can-open-windows-automatically", FALSE,
      "allow-file-access-from-file-urls", FALSE,
      "allow-universal-access-from-file-urls", FALSE,
      "enable-back-forward-navigation-gestures", FALSE,
      "enable-write-console-messages-to-stdout", g_getenv("VELIRA_CONSOLE") ? TRUE : FALSE,
      "hardware-acceleration-policy", hardware_acceleration_policy(),
      nullptr));
}

}  // namespace

AppWindow* AppWindow::create(const WindowEnvironment& environment, const config::WindowSettings& settings) {
  auto* self = new AppWindow(settings);
  self->window_ = GTK_WINDOW(gtk_application_window_new(environment.app));
  gtk_window_set_title(self->window_, settings.title.c_str());
  gtk_window_set_default_size(self->window_, settings.width, settings.height);
  gtk_window_set_resizable(self->window_, settings.resizable);
  if (!settings.resizable) {
    // A window that cannot be resized still needs its size requested.
    gtk_widget_set_size_request(GTK_WIDGET(self->window_), settings.width, settings.height);
  }
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(self->window_), FALSE);
  set_window_icon(self->window_);

  const auto manager = content_manager_with_bridge();
  const auto view_settings = web_view_settings(environment);
  // Under automation every window's view is controlled, so a driver can
  // switch to the About window as well as to the main one.
  self->web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
                                                 "web-context", environment.web_context,
                                                 "user-content-manager", manager.get(),
                                                 "settings", view_settings.get(),
                                                 "is-controlled-by-automation", environment.automation ? TRUE : FALSE,
                                                 nullptr));
  g_object_set_data(G_OBJECT(self->web_view_), kWindowKey, self);
  g_object_set_data(G_OBJECT(self->window_), kWindowKey, self);
  lock_navigation(self->web_view_);
  forward_tab_keys(self->window_, self->web_view_);

  gtk_container_add(GTK_CONTAINER(self->window_), GTK_WIDGET(self->web_view_));
  g_signal_connect(self->window_, "destroy", G_CALLBACK(on_destroy), self);
  g_signal_connect(self->window_, "delete-event", G_CALLBACK(on_delete_event), self);
  g_signal_connect(self->web_view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), self);
  g_signal_connect(self->web_view_, "load-changed", G_CALLBACK(on_load_changed), self);
  // window.close() and the end of an automation session.
  g_signal_connect(self->web_view_, "close", G_CALLBACK(on_script_close), self);
  for (const auto& attach : environment.attachments) attach(*self, manager.get());
  webkit_web_view_load_uri(self->web_view_, config::app_url(settings.page_key).c_str());
  gtk_widget_show_all(GTK_WIDGET(self->window_));
  gtk_widget_grab_focus(GTK_WIDGET(self->web_view_));
  return self;
}

AppWindow* AppWindow::from_web_view(WebKitWebView* view) {
  return view ? static_cast<AppWindow*>(g_object_get_data(G_OBJECT(view), kWindowKey)) : nullptr;
}

AppWindow* AppWindow::from_gtk_window(GtkWindow* window) {
  return window ? static_cast<AppWindow*>(g_object_get_data(G_OBJECT(window), kWindowKey)) : nullptr;
}

void AppWindow::emit(std::string_view event, const nlohmann::json& payload) {
  const std::string script = host_event_script(event, payload);
  webkit_web_view_evaluate_javascript(web_view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void AppWindow::destroy_soon() {
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) -> gboolean {
    auto* window = static_cast<GtkWindow*>(data);
    if (from_gtk_window(window)) gtk_widget_destroy(GTK_WIDGET(window));
    return G_SOURCE_REMOVE;
  }, g_object_ref(window_), g_object_unref);
}

// A page that cannot answer never holds the window: when its process is
// gone or hangs, or when the user asks again while the first question is
// still unanswered, the window closes at once.
bool AppWindow::ask_page_to_close() {
  if (web_process_gone_ || close_asked_ || !webkit_web_view_get_is_web_process_responsive(web_view_)) return false;
  close_asked_ = true;
  webkit_web_view_evaluate_javascript(web_view_, kCloseRequestScript.data(), kCloseRequestScript.size(), nullptr, nullptr, nullptr, on_close_answer,
                                      g_object_ref(window_));
  return true;
}

// The user asks to close the window (title-bar button, window manager).
gboolean AppWindow::on_delete_event(GtkWidget*, GdkEvent*, AppWindow* self) {
  return guarded("delete-event", [self] { return self->ask_page_to_close() ? TRUE : FALSE; }, FALSE);
}

// window.close() from page script takes the same way as the close button,
// so it cannot pass the page's own close handlers.
void AppWindow::on_script_close(WebKitWebView*, AppWindow* self) {
  guarded("close", [self] {
    if (!self->ask_page_to_close()) gtk_widget_destroy(GTK_WIDGET(self->window_));
  });
}

// True from the page: its handlers run and it destroys the window itself
// unless one of them prevents it. Anything else closes the window now.
void AppWindow::on_close_answer(GObject* view, GAsyncResult* result, gpointer window) {
  const auto held = GRef<GtkWindow>::adopt(GTK_WINDOW(window));
  guarded("close answer", [&] {
    const auto value =
        GRef<JSCValue>::adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
    const bool page_decides = value && jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get());
    if (AppWindow* self = from_gtk_window(held.get())) {
      self->close_asked_ = false;
      if (!page_decides) gtk_widget_destroy(GTK_WIDGET(held.get()));
    }
  });
}

void AppWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                          AppWindow* self) {
  // What comes back, and when, is page_recovery.cpp's.
  self->web_process_gone_ = true;
  self->close_asked_ = false;
}

void AppWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, AppWindow* self) {
  if (event == WEBKIT_LOAD_COMMITTED) self->web_process_gone_ = false;
}

void AppWindow::restore_and_focus() {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED)) {
    gtk_window_deiconify(window_);
  }
  focus();
}

void AppWindow::focus() { gtk_window_present(window_); }

void AppWindow::on_destroy(GtkWidget*, AppWindow* self) {
  g_object_set_data(G_OBJECT(self->web_view_), kWindowKey, nullptr);
  g_object_set_data(G_OBJECT(self->window_), kWindowKey, nullptr);
  delete self;
}

}  // namespace velira
