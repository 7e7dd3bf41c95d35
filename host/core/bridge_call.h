#pragma once
// One call on the command channel from URL to handler, the same for both
// hosts: the route a path names, the route table's check before any of the
// body is read, the body read (whole, up to the limit, in call order off
// the event loop, or left to a streaming route) and the handler run on the
// event loop. The platform layer brings the request and the two threads.

#include <functional>
#include <string_view>

#include "host/core/commands.h"

namespace velira {

using Job = std::function<void()>;

struct BridgeThreads {
  // Runs jobs one at a time, in the order given, off the event loop.
  std::function<void(Job)> read_in_order;
  // Runs a job on the event loop.
  std::function<void(Job)> on_event_loop;
};

// `call` names its caller and holds the request with its body still unread
// (`read_body`); `url_path` is the request's path, percent-encoded.
void serve_bridge_call(const RouteTable& routes, std::string_view url_path, Call call, ReplyPtr reply,
                       const BridgeThreads& threads);

}  // namespace velira
