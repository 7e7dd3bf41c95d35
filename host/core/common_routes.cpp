#include "host/core/common_routes.h"

#include <memory>

#include "config/app_config.h"
#include "host/core/bridge_request.h"
#include "host/core/call_args.h"
#include "host/core/save_parts.h"

namespace velira {

namespace {

void add_file_operations(RouteTable& routes, const CommonRouteContext& context) {
  // Whether a save to `target` would replace the file read as `open`; only
  // for paths the user handed over or picked.
  routes.add_operation("file.same", [&grants = context.grants, lookup = context.lookup_worker](const Call& call,
                                                                                             ReplyPtr reply) {
    ArgReader args("file.same", call.args);
    const std::string target = args.required_string("target", true);
    const std::string open = args.required_string("open", true);
    if (!args.ok()) {
      reply->reject(args.error("target and open must be non-empty strings"));
      return;
    }
    for (const auto& path : {target, open}) {
      if (!grants.may_read(path)) {
        reply->reject("file.same: " + path + " was not opened or chosen by the user");
        return;
      }
    }
    lookup([target, open, reply] { reply->resolve(replaces_same_file(target, open)); });
  });
  // Which file each path leads to: a key per path (null for a path that
  // names nothing), equal for two spellings of one file. The tab list asks
  // once for all its paths instead of comparing them two by two.
  routes.add_operation("file.identities", [&grants = context.grants, lookup = context.lookup_worker](
                                              const Call& call, ReplyPtr reply) {
    ArgReader args("file.identities", call.args);
    auto paths = args.string_list("paths");
    if (!args.ok()) {
      reply->reject(args.error("paths must be a list of strings"));
      return;
    }
    for (const auto& path : paths) {
      if (!grants.may_read(path)) {
        reply->reject("file.identities: " + path + " was not opened or chosen by the user");
        return;
      }
    }
    lookup([paths = std::move(paths), reply] {
      auto keys = nlohmann::json::array();
      for (const auto& path : paths) {
        const auto key = file_identity(path);
        keys.push_back(key ? nlohmann::json(*key) : nlohmann::json(nullptr));
      }
      reply->resolve(std::move(keys));
    });
  });
}

void add_save_command(RouteTable& routes, const CommonRouteContext& context) {
  // Saves whose parts are still due; they live as long as the table's routes.
  auto parts = std::make_shared<SaveParts>();
  // Writes only where the Save dialog pointed, streaming the body to disk
  // off the event loop; saves run one at a time, in the order they came,
  // a large file in parts of at most the bridge's body limit.
  routes.add_command(
      "save_pdf",
      [&grants = context.grants, &held = context.held, parts, save = context.save_worker](const Call& call,
                                                                                         ReplyPtr reply) {
        save([&grants, &held, parts, request = call.request, reply] {
          const auto answer = parts->run(request, grants, held, kMaxBodyBytes);
          if (answer) {
            reply->resolve(*answer);
          } else {
            reply->fail(answer.error());
          }
        });
      },
      RouteBody::Streamed);
}

// Tests open fixture files the user never picked: under --automation only,
// they grant them first.
void add_test_operations(RouteTable& routes, PathGrants& grants) {
  routes.add_operation("test.grant_paths", [&grants](const Call& call, ReplyPtr reply) {
    ArgReader args("test.grant_paths", call.args);
    const auto granted = args.string_list("paths");
    const bool write = args.boolean("write");
    if (!args.ok()) {
      reply->reject(args.error("paths must be a list of strings, write true or false"));
      return;
    }
    if (write) {
      grants.grant_write(granted);
    } else {
      grants.grant_read(granted);
    }
    reply->resolve(nullptr);
  });
}

}  // namespace

void add_common_routes(RouteTable& routes, const CommonRouteContext& context) {
  add_pending_files_command(routes, context.pending);
  add_save_command(routes, context);
  add_file_operations(routes, context);
  routes.add_operation("app.version", [](const Call&, ReplyPtr reply) { reply->resolve(std::string(config::kVersion)); });
  // Events go to every page; the page keeps its own listener list, so the
  // host only has to say whether listening is allowed.
  const auto acknowledge = [](const Call&, ReplyPtr reply) { reply->resolve(nullptr); };
  routes.add_operation("event.listen", acknowledge);
  routes.add_operation("event.unlisten", acknowledge);
  if (context.automation) add_test_operations(routes, context.grants);
}

void add_event_emit(RouteTable& routes, EventSender emit) {
  routes.add_operation("event.emit", [emit = std::move(emit)](const Call& call, ReplyPtr reply) {
    ArgReader args("event.emit", call.args);
    const std::string event = args.required_string("event", true);
    if (!args.ok()) {
      reply->reject(args.error("event must be a non-empty string"));
      return;
    }
    // The host's own events (close requests, drops) come from the host only.
    if (event.starts_with("velira:")) {
      reply->reject(args.error(event + " is the host's own event"));
      return;
    }
    const auto* payload = args.find("payload");
    emit(event, payload ? *payload : nlohmann::json(nullptr));
    reply->resolve(nullptr);
  });
}

}  // namespace velira
