// window.* operations on the calling window: the two the pages use.
#include "host/core/call_args.h"
#include "host/gtk/routes.h"

namespace velira {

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
}

}  // namespace velira
