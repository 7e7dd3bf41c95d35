/*
 * Moves one bridge call along a fixed chain in which each refusal answers through `reply` and
 * returns at once: route lookup, admission, declared length, then the body. A streamed route runs
 * straight away with its body still unread. Other calls become a job that reads the body, settles
 * its kind, takes the arguments and only then posts the handler to the event loop.
 */
#include "host/core/bridge_call.h"

#include <memory>
#include <utility>

#include "host/core/bridge_request.h"
#include "host/core/percent_encoding.h"

namespace velira {

namespace {

bool says_json(const CommandRequest& request) {
  return request.header("content-type").value_or("").starts_with("application/json");
}

}  // namespace

void serve_bridge_call(const RouteTable& routes, std::string_view url_path, Call call, ReplyPtr reply,
                       const BridgeThreads& threads) {
  const auto target = bridge_target(url_path);
  if (!target) {
    reply->reject("unknown bridge request " + percent_decode(url_path));
    return;
  }
  if (call.request.header("content-type").value_or("").starts_with("application/octet-stream")) {
    call.request.body_kind = CommandRequest::BodyKind::Bytes;
  }
  // Refused calls are answered before their body is read.
  auto checked = routes.admit(*target, std::move(call));
  if (!checked) {
    reply->fail(checked.error());
    return;
  }
  CommandRequest& request = checked->request();
  // A length declared too large is refused before any of the body is read.
  if (auto length = check_declared_length(request.header("content-length")); !length) {
    reply->fail(length.error());
    return;
  }
  if (checked->body() == RouteBody::Streamed) {
    // The route's own worker reads it, piece by piece.
    if (says_json(request)) request.body_kind = CommandRequest::BodyKind::Json;
    checked->run(std::move(reply));
    return;
  }
  // The job may run after this function has returned, so it owns the admitted call and carries its
  // own copy of `on_event_loop` instead of a reference to `threads`.
  threads.read_in_order([checked = std::move(*checked), reply, on_event_loop = threads.on_event_loop]() mutable {
    CommandRequest& read = checked.request();
    auto body = read_limited(read.read_body);
    read.read_body = nullptr;
    if (!body) {
      reply->fail(body.error());
      return;
    }
    read.body = std::move(*body);
    // A non-empty body counts as JSON even without a JSON content type, unless it was marked as
    // bytes; an empty one needs the header.
    if (read.body_kind != CommandRequest::BodyKind::Bytes && (!read.body.empty() || says_json(read))) {
      read.body_kind = CommandRequest::BodyKind::Json;
    }
    if (auto args = checked.take_args(); !args) {
      reply->fail(args.error());
      return;
    }
    on_event_loop([checked = std::move(checked), reply] { checked.run(reply); });
  });
}

}  // namespace velira
