#include "host/gtk/window_operations.h"

#include "host/gtk/app_window.h"
#include "host/gtk/bridge.h"

namespace velira {

namespace {

using nlohmann::json;

bool int_arg(const json& args, const char* name, int& value) {
  const auto it = args.find(name);
  if (it == args.end() || !it->is_number_integer()) return false;
  value = it->get<int>();
  return true;
}

// An operation that acts on the window and answers null.
template <typename Action>
Bridge::Operation on_window(Action action) {
  return [action](AppWindow& caller, const json&, ReplyPtr reply) {
    action(caller.gtk_window());
    reply->resolve(nullptr);
  };
}

}  // namespace

void register_window_operations(Bridge& bridge) {
  bridge.add_operation("window.set_title", [](AppWindow& caller, const json& args, ReplyPtr reply) {
    const auto it = args.find("title");
    if (it == args.end() || !it->is_string()) {
      reply->reject("window.set_title: title must be a string");
      return;
    }
    gtk_window_set_title(caller.gtk_window(), it->get_ref<const std::string&>().c_str());
    reply->resolve(nullptr);
  });
  // No close request: the page has decided already.
  bridge.add_operation("window.destroy", [](AppWindow& caller, const json&, ReplyPtr reply) {
    reply->resolve(nullptr);
    caller.destroy_soon();
  });

  bridge.add_operation("window.show", on_window([](GtkWindow* window) { gtk_widget_show(GTK_WIDGET(window)); }));
  bridge.add_operation("window.hide", on_window([](GtkWindow* window) { gtk_widget_hide(GTK_WIDGET(window)); }));
  bridge.add_operation("window.close", on_window([](GtkWindow* window) { gtk_window_close(window); }));
  bridge.add_operation("window.minimize", on_window([](GtkWindow* window) { gtk_window_iconify(window); }));
  bridge.add_operation("window.set_focus", on_window([](GtkWindow* window) { gtk_window_present(window); }));
  bridge.add_operation("window.set_size", [](AppWindow& caller, const json& args, ReplyPtr reply) {
    int width = 0, height = 0;
    if (!int_arg(args, "width", width) || !int_arg(args, "height", height) || width <= 0 || height <= 0) {
      reply->reject("window.set_size: width and height must be positive whole numbers");
      return;
    }
    gtk_window_resize(caller.gtk_window(), width, height);
    reply->resolve(nullptr);
  });
  bridge.add_operation("window.set_position", [](AppWindow& caller, const json& args, ReplyPtr reply) {
    int x = 0, y = 0;
    if (!int_arg(args, "x", x) || !int_arg(args, "y", y)) {
      reply->reject("window.set_position: x and y must be whole numbers");
      return;
    }
    gtk_window_move(caller.gtk_window(), x, y);
    reply->resolve(nullptr);
  });
}

}  // namespace velira
