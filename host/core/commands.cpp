/*
 * Keeps the table of callable names and takes each call through three steps: admit checks the name
 * and the caller, take_args parses the body, run starts the handler. Commands and operations share
 * one map, and the access stored with a route selects the check it gets. A failure in either of
 * the first two steps answers the page and the handler does not run.
 */
#include "host/core/commands.h"

#include <algorithm>
#include <cctype>

#include "config/app_config.h"
#include "config/permissions.h"
#include "host/core/call_args.h"

namespace velira {

std::optional<std::string> CommandRequest::header(std::string_view name) const {
  // The map's keys are lower-cased already, so lowering the wanted name is enough to ignore case.
  std::string key(name);
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (auto it = headers.find(key); it != headers.end()) return it->second;
  return std::nullopt;
}

Status CheckedCall::take_args() {
  // Other routes and bodies that are not JSON pass through, leaving args as the empty object it
  // starts as.
  if (route_->body != RouteBody::Args || call_.request.body_kind != CommandRequest::BodyKind::Json) return {};
  const auto& body = call_.request.body;
  auto args = parse_call_args(name_, std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  if (!args) return args.error();
  call_.args = std::move(*args);
  return {};
}

void CheckedCall::run(ReplyPtr reply) const { route_->handler(call_, std::move(reply)); }

void RouteTable::add_command(std::string name, RouteHandler handler, RouteBody body) {
  // Registering a name again replaces its route, even one added as an operation.
  routes_.insert_or_assign(std::move(name), CheckedCall::Route{Access::AppWindows, body, std::move(handler)});
}

void RouteTable::add_operation(std::string name, RouteHandler handler) {
  routes_.insert_or_assign(std::move(name), CheckedCall::Route{Access::Granted, RouteBody::Args, std::move(handler)});
}

namespace {

// The windows the application opens; pages of no other window are its own.
bool app_window(std::string_view label) {
  return label == config::main_window().label || label == config::about_window().label;
}

}  // namespace

Result<CheckedCall> RouteTable::admit(const BridgeTarget& target, Call call) const {
  const std::string& name = target.name;
  const auto it = routes_.find(name);
  // A name asked for with the wrong kind of access is treated as unknown.
  const bool known = it != routes_.end() && it->second.access == target.access;
  if (target.access == Access::AppWindows) {
    if (!known) return Error{"command " + name + " not found"};
    if (!call.from_app_page || !app_window(call.window)) return Error{"command " + name + " not allowed"};
  } else if (!known || !config::operation_allowed(name, call.window, call.from_app_page)) {
    return Error{name + " not allowed"};
  }
  // The name is taken from the map's key, not from target, because CheckedCall keeps only a view
  // of it.
  return CheckedCall(it->first, it->second, std::move(call));
}

void RouteTable::call(const BridgeTarget& target, Call call, ReplyPtr reply) const {
  auto checked = admit(target, std::move(call));
  if (!checked) {
    reply->fail(checked.error());
    return;
  }
  if (auto args = checked->take_args(); !args) {
    reply->fail(args.error());
    return;
  }
  checked->run(std::move(reply));
}

}  // namespace velira
