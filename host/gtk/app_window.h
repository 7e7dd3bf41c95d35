#pragma once
// One top-level window holding one web view that shows a bundle page.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "host/core/page_scripts.h"

namespace velira {

class AppWindow;

// What the application adds to every window it makes (file drops, touchpad
// pinches, recovery after a crash, the tests' hooks), once its web view
// exists and before its page loads: the window knows none of them.
using WindowAttachment = std::function<void(AppWindow& window, WebKitUserContentManager* scripts)>;

// What every window is built from.
struct WindowEnvironment {
  GtkApplication* app = nullptr;
  WebKitWebContext* web_context = nullptr;
  bool automation = false;  // every view controlled by WebKitWebDriver
  bool developer_extras = false;
  std::vector<WindowAttachment> attachments;
};

class AppWindow {
 public:
  // The window lives until its GtkWindow is destroyed, and frees itself then.
  static AppWindow* create(const WindowEnvironment& environment, const config::WindowSettings& settings);

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }

  // Leaves the minimised state (nothing else changes), then takes the focus.
  void restore_and_focus();
  void focus();

  // Sends an event to this window's page only.
  void emit(std::string_view event, const nlohmann::json& payload);

  // Destroys the window once the current bridge reply has gone out.
  void destroy_soon();

  // The window whose web view is `view`, if it is one of ours.
  static AppWindow* from_web_view(WebKitWebView* view);
  static AppWindow* from_gtk_window(GtkWindow* window);

 private:
  explicit AppWindow(const config::WindowSettings& settings) : label_(settings.label) {}
  // A close asked for by the user or by page script: the page decides when
  // it listens for close requests. False when the window should close now.
  bool ask_page_to_close();
  static void on_destroy(GtkWidget* widget, AppWindow* self);
  static gboolean on_delete_event(GtkWidget* widget, GdkEvent* event, AppWindow* self);
  static void on_script_close(WebKitWebView* view, AppWindow* self);
  static void on_close_answer(GObject* view, GAsyncResult* result, gpointer window);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                        AppWindow* self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, AppWindow* self);

  std::string label_;
  GtkWindow* window_ = nullptr;         // owned by GTK (a toplevel)
  WebKitWebView* web_view_ = nullptr;   // owned by the window
  bool close_asked_ = false;        // a close request waits for the page's answer
  bool web_process_gone_ = false;   // the page's process crashed or was killed
};

}  // namespace velira
