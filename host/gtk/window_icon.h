#pragma once

#include <gtk/gtk.h>

namespace velira {

// Gives `window` the program's 32 x 32 icon (title bar and task bar).
void set_window_icon(GtkWindow* window);

}  // namespace velira
