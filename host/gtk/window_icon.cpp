#include "host/gtk/window_icon.h"

#include <span>

namespace velira {

std::span<const unsigned char> velira_window_icon_png();

void set_window_icon(GtkWindow* window) {
  static GdkPixbuf* icon = [] {
    const auto png = velira_window_icon_png();
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    GdkPixbuf* pixbuf = nullptr;
    if (loader && gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      pixbuf = GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader)));
    }
    if (loader) g_object_unref(loader);
    return pixbuf;
  }();
  if (icon) gtk_window_set_icon(window, icon);
}

}  // namespace velira
