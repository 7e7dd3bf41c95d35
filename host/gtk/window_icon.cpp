/*
 * Decodes the built-in PNG on the first call and sets the same pixbuf on the window of this and
 * later calls.
 */
#include "host/gtk/window_icon.h"

#include <span>

#include "host/gtk/owned.h"

namespace velira {

std::span<const unsigned char> velira_window_icon_png();

void set_window_icon(GtkWindow* window) {
  static GdkPixbuf* icon = [] {
    const auto png = velira_window_icon_png();
    const auto loader = GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    GdkPixbuf* pixbuf = nullptr;  // kept for the life of the process
    if (loader && gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader.get(), nullptr)) {
      // The loader owns the pixbuf it returns, so an extra reference keeps it past the loader.
      pixbuf = GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader.get())));
    }
    return pixbuf;
  }();
  if (icon) gtk_window_set_icon(window, icon);
}

}  // namespace velira
