#include "host/gtk/tab_keys.h"

#include <string>

namespace velira {
namespace {

// Runs before GtkWindow's own handler, which would give the key to its focus
// chain; the page's keydown listeners decide what the key does.
gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer view) {
  const bool tab = event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_ISO_Left_Tab || event->keyval == GDK_KEY_KP_Tab;
  const guint state = event->state & gtk_accelerator_get_default_mod_mask();
  if (!tab || !(state & GDK_CONTROL_MASK) || (state & GDK_MOD1_MASK)) return FALSE;
  const bool shift = state & GDK_SHIFT_MASK;
  const bool meta = state & (GDK_META_MASK | GDK_SUPER_MASK);
  const std::string script =
      std::string("(document.activeElement || document.body || window).dispatchEvent(new KeyboardEvent('keydown', "
                  "{key: 'Tab', code: 'Tab', ctrlKey: true, bubbles: true, cancelable: true, composed: true, shiftKey: ") +
      (shift ? "true" : "false") + ", metaKey: " + (meta ? "true" : "false") + "}));";
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
  return TRUE;
}

}  // namespace

void forward_tab_keys(GtkWindow* window, WebKitWebView* view) {
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), view);
}

}  // namespace velira
