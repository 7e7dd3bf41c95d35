#include "host/gtk/app_window.h"

#include "host/gtk/shell.h"
#include "host/gtk/window_icon.h"

namespace velira {

std::string_view velira_bridge_script();

namespace {

constexpr char kWindowKey[] = "velira-app-window";

WebKitUserContentManager* content_manager_with_bridge() {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  const std::string source(velira_bridge_script());
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  return manager;
}

WebKitSettings* web_view_settings(const ShellOptions& options) {
  return webkit_settings_new_with_settings(
      "enable-javascript", TRUE,
      "enable-developer-extras", options.developer_extras ? TRUE : FALSE,
      "javascript-can-open-windows-automatically", FALSE,
      "allow-file-access-from-file-urls", FALSE,
      "allow-universal-access-from-file-urls", FALSE,
      "enable-back-forward-navigation-gestures", FALSE,
      "enable-write-console-messages-to-stdout", g_getenv("VELIRA_CONSOLE") ? TRUE : FALSE,
      nullptr);
}

}  // namespace

AppWindow::AppWindow(Shell& shell, const config::WindowSettings& settings) : shell_(shell), label_(settings.label) {}

AppWindow* AppWindow::create(Shell& shell, const config::WindowSettings& settings) {
  auto* self = new AppWindow(shell, settings);
  self->window_ = GTK_WINDOW(gtk_application_window_new(shell.app_));
  gtk_window_set_title(self->window_, settings.title.c_str());
  gtk_window_set_default_size(self->window_, settings.width, settings.height);
  gtk_window_set_resizable(self->window_, settings.resizable);
  if (!settings.resizable) {
    // A window that cannot be resized still needs its size requested.
    gtk_widget_set_size_request(GTK_WIDGET(self->window_), settings.width, settings.height);
  }
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(self->window_), FALSE);
  set_window_icon(self->window_);

  WebKitUserContentManager* manager = content_manager_with_bridge();
  WebKitSettings* view_settings = web_view_settings(shell.options());
  const bool automated = shell.options().automation && settings.label == config::main_window().label;
  self->web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
                                                 "web-context", shell.web_context(),
                                                 "user-content-manager", manager,
                                                 "settings", view_settings,
                                                 "is-controlled-by-automation", automated ? TRUE : FALSE,
                                                 nullptr));
  g_object_unref(manager);
  g_object_unref(view_settings);
  g_object_set_data(G_OBJECT(self->web_view_), kWindowKey, self);

  gtk_container_add(GTK_CONTAINER(self->window_), GTK_WIDGET(self->web_view_));
  g_signal_connect(self->window_, "destroy", G_CALLBACK(on_destroy), self);
  // window.close() and the end of an automation session close the window.
  g_signal_connect_swapped(self->web_view_, "close", G_CALLBACK(gtk_widget_destroy), self->window_);
  webkit_web_view_load_uri(self->web_view_, config::app_url(settings.page_key).c_str());
  gtk_widget_show_all(GTK_WIDGET(self->window_));
  gtk_widget_grab_focus(GTK_WIDGET(self->web_view_));
  return self;
}

AppWindow* AppWindow::from_web_view(WebKitWebView* view) {
  return view ? static_cast<AppWindow*>(g_object_get_data(G_OBJECT(view), kWindowKey)) : nullptr;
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
  self->shell_.forget_window(self->label_);
  delete self;
}

}  // namespace velira
