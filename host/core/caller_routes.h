#pragma once
// Routes that act for the calling window, written once for both hosts'
// window types: the host gives how a label finds its window.

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "host/core/call_args.h"
#include "host/core/commands.h"
#include "host/core/page_recovery.h"

namespace velira {

template <typename Window>
using WindowFinder = std::function<Window*(std::string_view label)>;
template <typename Window>
using CallerHandler = std::function<void(Window& caller, const Call& call, ReplyPtr reply)>;

// An operation that acts for the calling window.
template <typename Window>
void add_caller_route(RouteTable& routes, WindowFinder<Window> find, std::string name, CallerHandler<Window> handler) {
  routes.add_operation(name, [find = std::move(find), name, handler = std::move(handler)](const Call& call,
                                                                                         ReplyPtr reply) {
    Window* caller = find(call.window);
    if (!caller) {
      reply->reject(name + ": the calling window is gone");
      return;
    }
    handler(*caller, call, std::move(reply));
  });
}

// window.set_title { title } and window.destroy, the two window operations
// the pages use, on the calling window.
template <typename Window>
void add_window_routes(RouteTable& routes, WindowFinder<Window> find,
                       std::function<void(Window&, const std::string& title)> set_title,
                       std::function<void(Window&)> destroy_soon) {
  add_caller_route<Window>(routes, find, "window.set_title", [set_title](Window& caller, const Call& call, ReplyPtr reply) {
    ArgReader args("window.set_title", call.args);
    const std::string title = args.required_string("title");
    if (!args.ok()) {
      reply->reject(args.error("title must be a string"));
      return;
    }
    set_title(caller, title);
    reply->resolve(nullptr);
  });
  // No close request: the page has decided already.
  add_caller_route<Window>(routes, find, "window.destroy", [destroy_soon](Window& caller, const Call&, ReplyPtr reply) {
    reply->resolve(nullptr);
    destroy_soon(caller);
  });
}

// recovery.keep { state } and recovery.restore, for the calling window's page.
template <typename Window>
void add_recovery_routes(RouteTable& routes, WindowFinder<Window> find,
                         std::function<PageRecovery&(Window&)> recovery_of) {
  // What the page has now; a refused state leaves the kept one as it was.
  add_caller_route<Window>(routes, find, "recovery.keep", [recovery_of](Window& caller, const Call& call, ReplyPtr reply) {
    ArgReader args("recovery.keep", call.args);
    const auto* state = args.find("state");
    if (!state) {
      reply->reject(args.error("state is missing"));
      return;
    }
    if (auto kept = recovery_of(caller).keep(*state); !kept) {
      reply->reject(args.error(kept.error().message));
      return;
    }
    reply->resolve(nullptr);
  });
  add_caller_route<Window>(routes, find, "recovery.restore", [recovery_of](Window& caller, const Call&, ReplyPtr reply) {
    reply->resolve(recovery_of(caller).restore());
  });
}

}  // namespace velira
