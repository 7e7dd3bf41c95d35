#pragma once
// The one door into the host: every name a page can call, host commands
// ("/command/<name>") and shell operations ("/op/<area>.<name>") alike, is
// one route {name, handler, grant}; every call passes the permission set
// before its handler runs.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/permissions.h"

namespace velira {

// A body read piece by piece, so a large one never sits in memory whole:
// fills `buffer` with up to `size` bytes and gives their count, 0 at the
// end, nothing when reading failed. It may block: call it off the event loop.
using BodyReader = std::function<std::optional<std::size_t>(void* buffer, std::size_t size)>;

struct CommandRequest {
  enum class BodyKind { None, Json, Bytes };

  std::map<std::string, std::string> headers;  // names lower-cased
  BodyKind body_kind = BodyKind::None;
  std::vector<unsigned char> body;             // JSON text or raw bytes
  BodyReader read_body;                        // instead of `body`, for routes that stream it

  // Header lookup without regard to letter case.
  std::optional<std::string> header(std::string_view name) const;
};

// How a handler answers; exactly one call, from any thread.
class Reply {
 public:
  virtual ~Reply() = default;
  virtual void resolve(const nlohmann::json& value) = 0;
  virtual void reject(const std::string& error) = 0;
  // A refusal with its own status where the answer carries one (413: a
  // body over the limit); a plain rejection elsewhere.
  virtual void reject_with_status(int /*status*/, const std::string& error) { reject(error); }
};
using ReplyPtr = std::shared_ptr<Reply>;

enum class RouteKind { Command, Operation };

// One call as the bridge received it.
struct Call {
  std::string window;          // label of the calling window
  bool from_app_page = false;  // the page is served by the app scheme
  CommandRequest request;
  nlohmann::json args = nlohmann::json::object();  // an operation's parsed JSON body
};

using RouteHandler = std::function<void(const Call&, ReplyPtr)>;
using CommandHandler = std::function<void(const CommandRequest&, ReplyPtr)>;

// How a route takes the request body: read whole before the handler runs,
// or handed over as a BodyReader.
enum class RouteBody { Whole, Streamed };

struct Route {
  RouteKind kind = RouteKind::Command;
  std::string name;
  RouteHandler handler;
  const std::vector<config::Grant>* grants = nullptr;  // from the permission set
  RouteBody body = RouteBody::Whole;
};

class RouteTable {
 public:
  void add(RouteKind kind, std::string name, RouteHandler handler, RouteBody body = RouteBody::Whole);
  // A host command, whose handler sees the request only.
  void add(std::string name, CommandHandler handler, RouteBody body = RouteBody::Whole);

  const Route* find(RouteKind kind, std::string_view name) const;

  // Why `call` may not run the route `kind`/`name`; nothing when it may.
  std::optional<std::string> refusal(RouteKind kind, std::string_view name, const Call& call) const;

  // Parses an operation's JSON arguments into `call.args`: the text for the
  // page when they are wrong. Runs anywhere (large bodies are parsed off
  // the event loop).
  std::optional<std::string> prepare(RouteKind kind, std::string_view name, Call& call) const;
  // Runs the handler of a call `prepare` took.
  void run(RouteKind kind, std::string_view name, const Call& call, ReplyPtr reply) const;

  // Checks the call, parses an operation's arguments, runs the handler; a
  // refused call is rejected without any handler running.
  void dispatch(RouteKind kind, std::string_view name, Call call, ReplyPtr reply) const;
  // Runs the command `name` on `request` as its own unit tests do, without
  // a caller to check; false when there is no such command.
  bool dispatch(std::string_view name, const CommandRequest& request, ReplyPtr reply) const;

 private:
  std::map<std::pair<RouteKind, std::string>, Route, std::less<>> routes_;
};

// The older name: the helpers that add host commands take the table by it.
using CommandTable = RouteTable;

}  // namespace velira
