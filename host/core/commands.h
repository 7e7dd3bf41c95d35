#pragma once
// The one door into the host: every name a page can call, the program's own
// host commands and the shell operations of the permission set alike, is one
// route in one name space, run by one kind of handler. A call reaches a
// handler only through RouteTable::admit, which looks the name up once and
// either refuses the call or lets it through.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/result.h"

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

  // The error's text, with its status.
  void fail(const Error& error) { reject_with_status(error.status, error.message); }
};
using ReplyPtr = std::shared_ptr<Reply>;

// Who may call a route.
enum class Access {
  // The program's own host commands: every window of the application, by
  // its label, from a page of the app scheme; the permission set has no
  // entry for them.
  AppWindows,
  // The shell's operations: the permission set decides, by the window's
  // label and the page's origin.
  Granted,
};

// How a route takes the request body.
enum class RouteBody {
  Args,      // JSON arguments, parsed into Call::args before the handler runs
  Whole,     // the request as sent, its body read whole
  Streamed,  // the request with its body left to the handler as a BodyReader
};

// What a page asked for: a name, and whether it asked for a host command
// (hostBridge.invoke) or an operation. A name asked for the other way is
// unknown to that call.
struct BridgeTarget {
  Access access = Access::AppWindows;
  std::string name;  // percent-decoded, bytes as sent
};

// One call as the bridge received it.
struct Call {
  std::string window;          // label of the calling window
  bool from_app_page = false;  // the page is served by the app scheme
  CommandRequest request;
  nlohmann::json args = nlohmann::json::object();  // RouteBody::Args: the parsed JSON body
};

using RouteHandler = std::function<void(const Call&, ReplyPtr)>;

class RouteTable;

// A call the route table let through, holding its route; only
// RouteTable::admit makes one.
class CheckedCall {
 public:
  RouteBody body() const { return route_->body; }
  // The request, for the glue to fill in once it is read; who called stays
  // as it was checked.
  CommandRequest& request() { return call_.request; }

  // Parses the JSON body of an Args route into the call's args; the text for
  // the page when it is wrong. Runs anywhere (large bodies are parsed off
  // the event loop).
  Status take_args();
  // Runs the route's handler on this thread (the bridge's: the event loop).
  void run(ReplyPtr reply) const;

 private:
  friend class RouteTable;
  struct Route {
    Access access;
    RouteBody body;
    RouteHandler handler;
  };
  CheckedCall(std::string_view name, const Route& route, Call call)
      : name_(name), route_(&route), call_(std::move(call)) {}

  std::string_view name_;  // the table's key: it lives as long as the table
  const Route* route_;
  Call call_;
};

class RouteTable {
 public:
  // One of the program's own host commands (Access::AppWindows).
  void add_command(std::string name, RouteHandler handler, RouteBody body = RouteBody::Whole);
  // An operation of the permission set (Access::Granted), taking JSON arguments.
  void add_operation(std::string name, RouteHandler handler);

  // Looks `target` up once: the refusal ("command <name> not found" or
  // "... not allowed" for host commands, "<name> not allowed" for
  // operations), or the call let through. Only the caller (window, origin)
  // is checked: the glue may fill in the request afterwards.
  Result<CheckedCall> admit(const BridgeTarget& target, Call call) const;

  // admit, take_args and run in one step, for a call whose request is
  // complete; a refused call is rejected without any handler running.
  void call(const BridgeTarget& target, Call call, ReplyPtr reply) const;

 private:
  std::map<std::string, CheckedCall::Route, std::less<>> routes_;
};

}  // namespace velira
