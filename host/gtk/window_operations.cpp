// window.* operations on the calling window. Only set_title and destroy
// have grants; the others are offered so that the permission set, not
// their absence, is what refuses them.
#include "host/core/call_args.h"
#include "host/gtk/routes.h"

namespace velira {

namespace {

// An operation that acts on the window and answers null.
template <typename Action>
WindowHandler on_window(Action action) {
  return [action](AppWindow& caller, const Call&, ReplyPtr reply) {
    action(caller.gtk_window());
    reply->resolve(nullptr);
  };
}

}  // namespace

void add_window_operations(RouteTable& routes, const WindowRegistry& windows) {
  add_window_route(routes, windows, "window.set_title", [](AppWindow& caller, const Call& call, ReplyPtr reply) {
    ArgReader args("window.set_title", call.args);
    const std::string title = args.required_string("title");
    if (!args.ok()) {
      reply->reject(args.error("title must be a string"));
      return;
    }
    gtk_window_set_title(caller.gtk_window(), title.c_str());
    reply->resolve(nullptr);
  });
  // No close request: the page has decided already.
  add_window_route(routes, windows, "window.destroy", [](AppWindow& caller, const Call&, ReplyPtr reply) {
    reply->resolve(nullptr);
    caller.destroy_soon();
  });

  add_window_route(routes, windows, "window.show", on_window([](GtkWindow* window) { gtk_widget_show(GTK_WIDGET(window)); }));
  add_window_route(routes, windows, "window.hide", on_window([](GtkWindow* window) { gtk_widget_hide(GTK_WIDGET(window)); }));
  add_window_route(routes, windows, "window.close", on_window([](GtkWindow* window) { gtk_window_close(window); }));
  add_window_route(routes, windows, "window.minimize", on_window([](GtkWindow* window) { gtk_window_iconify(window); }));
  add_window_route(routes, windows, "window.set_focus", on_window([](GtkWindow* window) { gtk_window_present(window); }));
  add_window_route(routes, windows, "window.set_size", [](AppWindow& caller, const Call& call, ReplyPtr reply) {
    ArgReader args("window.set_size", call.args);
    const int width = args.whole_number("width");
    const int height = args.whole_number("height");
    if (!args.ok() || width <= 0 || height <= 0) {
      reply->reject(args.error("width and height must be positive whole numbers"));
      return;
    }
    gtk_window_resize(caller.gtk_window(), width, height);
    reply->resolve(nullptr);
  });
  add_window_route(routes, windows, "window.set_position", [](AppWindow& caller, const Call& call, ReplyPtr reply) {
    ArgReader args("window.set_position", call.args);
    const int x = args.whole_number("x");
    const int y = args.whole_number("y");
    if (!args.ok()) {
      reply->reject(args.error("x and y must be whole numbers"));
      return;
    }
    gtk_window_move(caller.gtk_window(), x, y);
    reply->resolve(nullptr);
  });
}

}  // namespace velira
