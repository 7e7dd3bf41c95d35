#pragma once
// One top-level window holding one web view that shows a bundle page.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "config/app_config.h"

namespace velira {

class Shell;

class AppWindow {
 public:
  // The window lives until its GtkWindow is destroyed; the shell forgets it then.
  static AppWindow* create(Shell& shell, const config::WindowSettings& settings);

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }

  // Leaves the minimised state (nothing else changes), then takes the focus.
  void restore_and_focus();
  void focus();

  // The window whose web view is `view`, if it is one of ours.
  static AppWindow* from_web_view(WebKitWebView* view);

 private:
  AppWindow(Shell& shell, const config::WindowSettings& settings);
  static void on_destroy(GtkWidget* widget, AppWindow* self);

  Shell& shell_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
};

}  // namespace velira
