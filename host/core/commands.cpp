#include "host/core/commands.h"

#include <algorithm>
#include <cctype>

#include "host/core/call_args.h"

namespace velira {

std::optional<std::string> CommandRequest::header(std::string_view name) const {
  std::string key(name);
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (auto it = headers.find(key); it != headers.end()) return it->second;
  return std::nullopt;
}

void RouteTable::add(RouteKind kind, std::string name, RouteHandler handler, RouteBody body) {
  const auto* grants = &config::grants_for(name);
  auto key = std::make_pair(kind, name);
  routes_.insert_or_assign(std::move(key), Route{kind, std::move(name), std::move(handler), grants, body});
}

void RouteTable::add(std::string name, CommandHandler handler, RouteBody body) {
  add(RouteKind::Command, std::move(name),
      [handler = std::move(handler)](const Call& call, ReplyPtr reply) { handler(call.request, std::move(reply)); },
      body);
}

const Route* RouteTable::find(RouteKind kind, std::string_view name) const {
  const auto it = routes_.find(std::make_pair(kind, std::string(name)));
  return it == routes_.end() ? nullptr : &it->second;
}

std::optional<std::string> RouteTable::refusal(RouteKind kind, std::string_view name, const Call& call) const {
  const std::string shown(name);
  const Route* route = find(kind, name);
  if (kind == RouteKind::Command && !route) return "command " + shown + " not found";
  if (!route || !config::operation_allowed(name, call.window, call.from_app_page)) {
    return kind == RouteKind::Command ? "command " + shown + " not allowed" : shown + " not allowed";
  }
  return std::nullopt;
}

std::optional<std::string> RouteTable::prepare(RouteKind kind, std::string_view name, Call& call) const {
  if (kind != RouteKind::Operation || call.request.body_kind != CommandRequest::BodyKind::Json) return std::nullopt;
  const auto& body = call.request.body;
  std::string error;
  auto args = parse_call_args(name, std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), error);
  if (!args) return error;
  call.args = std::move(*args);
  return std::nullopt;
}

void RouteTable::run(RouteKind kind, std::string_view name, const Call& call, ReplyPtr reply) const {
  if (auto refused = refusal(kind, name, call)) {
    reply->reject(*refused);
    return;
  }
  find(kind, name)->handler(call, std::move(reply));
}

void RouteTable::dispatch(RouteKind kind, std::string_view name, Call call, ReplyPtr reply) const {
  if (auto refused = refusal(kind, name, call)) {
    reply->reject(*refused);
    return;
  }
  if (auto error = prepare(kind, name, call)) {
    reply->reject(*error);
    return;
  }
  run(kind, name, call, std::move(reply));
}

bool RouteTable::dispatch(std::string_view name, const CommandRequest& request, ReplyPtr reply) const {
  const Route* route = find(RouteKind::Command, name);
  if (!route) return false;
  Call call;
  call.request = request;
  route->handler(call, std::move(reply));
  return true;
}

}  // namespace velira
