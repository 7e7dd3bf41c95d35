#include "host/gtk/drag_drop.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/local_files.h"
#include "host/gtk/app_window.h"
#include "host/gtk/guarded.h"
#include "host/gtk/owned.h"

namespace velira {

namespace {

struct DropState {
  PathGrants* grants = nullptr;  // dropped files become readable
  bool inside = false;         // an outside drag is over the view
  bool dropped = false;        // the drag ended in a drop, not a leave
  bool awaiting_paths = false;  // we asked for the dropped URI list
};

constexpr char kStateKey[] = "velira-drop-state";

DropState& state_of(GtkWidget* view) { return *static_cast<DropState*>(g_object_get_data(G_OBJECT(view), kStateKey)); }

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

// A drag from another application that carries a URI list; a drag started
// in the page itself (or anything else) stays with WebKit.
bool is_outside_file_drag(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context)) return false;
  for (GList* item = gdk_drag_context_list_targets(context); item; item = item->next) {
    if (GDK_POINTER_TO_ATOM(item->data) == uri_list_atom()) return true;
  }
  return false;
}

void send(GtkWidget* view, nlohmann::json payload) {
  if (AppWindow* window = AppWindow::from_web_view(WEBKIT_WEB_VIEW(view))) window->emit(kDragDropEvent, payload);
}

nlohmann::json position(int x, int y) { return {{"x", x}, {"y", y}}; }

gboolean motion(GtkWidget* view, GdkDragContext* context, int x, int y, guint time) {
  if (!is_outside_file_drag(context)) return FALSE;
  DropState& state = state_of(view);
  const char* type = state.inside ? "over" : "enter";
  state.inside = true;
  state.dropped = false;
  send(view, {{"type", type}, {"position", position(x, y)}});
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

// GTK sends a leave right before a drop as well; whether the drag left or
// dropped is known once the drop (if any) has been handled.
void leave(GtkWidget* view) {
  DropState& state = state_of(view);
  if (!state.inside) return;
  g_signal_stop_emission_by_name(view, "drag-leave");
  state.inside = false;
  g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
    auto* widget = static_cast<GtkWidget*>(data);
    guarded("drag leave", [widget] {
      if (AppWindow::from_web_view(WEBKIT_WEB_VIEW(widget)) && !state_of(widget).dropped && !state_of(widget).inside) {
        send(widget, {{"type", "leave"}});
      }
    });
    return G_SOURCE_REMOVE;
  }, g_object_ref(view), g_object_unref);
}

gboolean drop(GtkWidget* view, GdkDragContext* context, guint time) {
  if (!is_outside_file_drag(context)) return FALSE;
  DropState& state = state_of(view);
  state.dropped = true;
  state.awaiting_paths = true;
  gtk_drag_get_data(view, context, uri_list_atom(), time);
  return TRUE;
}

void receive(GtkWidget* view, GdkDragContext* context, int x, int y, GtkSelectionData* data, guint time) {
  DropState& state = state_of(view);
  if (!state.awaiting_paths) return;
  g_signal_stop_emission_by_name(view, "drag-data-received");
  state.awaiting_paths = false;
  std::vector<std::string> paths;
  if (const GUniquePtr<gchar*> uris{gtk_selection_data_get_uris(data)}) {
    for (gchar** uri = uris.get(); *uri; ++uri) {
      // Only local files have paths; a path that is not UTF-8 cannot reach the page.
      const GChars path(g_filename_from_uri(*uri, nullptr, nullptr));
      if (path && g_utf8_validate(path.get(), -1, nullptr)) paths.emplace_back(path.get());
    }
  }
  // The user handed these files over: the page may read them.
  state.grants->grant_read(paths);
  send(view, file_drop_payload(paths, x, y));
  gtk_drag_finish(context, TRUE, FALSE, time);
}

gboolean on_motion(GtkWidget* view, GdkDragContext* context, int x, int y, guint time, gpointer) {
  return guarded("drag motion", [&] { return motion(view, context, x, y, time); }, FALSE);
}

gboolean on_drop(GtkWidget* view, GdkDragContext* context, int, int, guint time, gpointer) {
  return guarded("drop", [&] { return drop(view, context, time); }, FALSE);
}

void on_leave(GtkWidget* view, GdkDragContext*, guint, gpointer) {
  guarded("drag leave", [view] { leave(view); });
}

void on_data(GtkWidget* view, GdkDragContext* context, int x, int y, GtkSelectionData* data, guint, guint time,
             gpointer) {
  guarded("drop data", [&] { receive(view, context, x, y, data, time); });
}

}  // namespace

void take_file_drops(AppWindow& window, PathGrants& grants) {
  GtkWidget* view = GTK_WIDGET(window.web_view());
  auto* state = new DropState;
  state->grants = &grants;
  g_object_set_data_full(G_OBJECT(view), kStateKey, state, [](gpointer p) { delete static_cast<DropState*>(p); });
  // Connected before WebKit's own handlers run (they are the class handlers).
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), nullptr);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), nullptr);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), nullptr);
}

}  // namespace velira
