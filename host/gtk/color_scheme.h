#pragma once
// Light or dark follows the desktop, live. The answer goes to GtkSettings'
// gtk-application-prefer-dark-theme: GTK draws the windows and dialogs from
// it, and WebKitGTK derives the pages' prefers-color-scheme from it (and
// updates open pages when it changes).

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "host/core/color_scheme.h"
#include "host/gtk/owned.h"

namespace velira {

class DesktopColorScheme {
 public:
  // Applies what GNOME's setting or the GTK theme say at once; the settings
  // portal's answer follows when (and if) it comes.
  DesktopColorScheme();
  ~DesktopColorScheme();
  DesktopColorScheme(const DesktopColorScheme&) = delete;
  DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;

 private:
  void watch_gsettings();
  void read_gsettings();
  void read_theme();
  void read_portal();
  void apply();

  static void on_portal_ready(GObject* source, GAsyncResult* result, gpointer self);
  static void on_portal_read(GObject* source, GAsyncResult* result, gpointer self);
  static void on_portal_signal(GDBusProxy* proxy, const gchar* sender, const gchar* signal, GVariant* parameters,
                               DesktopColorScheme* self);
  static void on_portal_owner(GDBusProxy* proxy, GParamSpec* pspec, DesktopColorScheme* self);
  static void on_gsettings_changed(GSettings* settings, const gchar* key, DesktopColorScheme* self);
  static void on_theme_changed(GtkSettings* settings, GParamSpec* pspec, DesktopColorScheme* self);

  GtkSettings* gtk_settings_;        // GTK's own, for the life of the process
  bool theme_prefers_dark_ = false;  // the user's own gtk-application-prefer-dark-theme
  bool portal_read_one_ = true;      // false for a portal older than ReadOne
  ColorSchemeSources sources_;
  GRef<GCancellable> cancellable_;
  GRef<GSettings> gsettings_;
  GRef<GDBusProxy> portal_;
};

}  // namespace velira
