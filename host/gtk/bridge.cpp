#include "host/gtk/bridge.h"

#include "config/app_config.h"
#include "config/permissions.h"
#include "host/core/percent_encoding.h"
#include "host/gtk/app_window.h"
#include "host/gtk/scheme_response.h"
#include "host/gtk/shell.h"

namespace velira {

namespace {

// Answers the scheme request once, on the event-loop thread, whichever
// thread the handler replies from.
class SchemeReply final : public Reply {
 public:
  explicit SchemeReply(WebKitURISchemeRequest* request) : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  ~SchemeReply() override {
    if (request_) finish(500, nlohmann::json("the host dropped the request without an answer").dump());
  }

  void resolve(const nlohmann::json& value) override { finish(200, value.dump()); }
  void reject(const std::string& error) override { finish(400, nlohmann::json(error).dump()); }

 private:
  void finish(int status, std::string body) {
    WebKitURISchemeRequest* request = std::exchange(request_, nullptr);
    if (!request) return;
    auto* task = new Pending{request, status, std::move(body)};
    g_main_context_invoke(nullptr, [](gpointer data) -> gboolean {
      std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
      finish_with_bytes(pending->request, pending->status, "application/json", std::move(pending->body),
                        cors_headers());
      g_object_unref(pending->request);
      return G_SOURCE_REMOVE;
    }, task);
  }

  struct Pending {
    WebKitURISchemeRequest* request;
    int status;
    std::string body;
  };
  WebKitURISchemeRequest* request_;
};

std::vector<unsigned char> read_body(WebKitURISchemeRequest* request) {
  std::vector<unsigned char> body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  constexpr gsize kChunk = 1 << 20;
  // The stream does not tell its length. A body beyond the first chunk
  // (a saved PDF) gets a large reservation at once: address space only,
  // pages are touched as bytes arrive, and growing by doubling would copy
  // the body several times (bench/save: 200 MB read in ~350 ms -> ~160 ms).
  constexpr std::size_t kLargeBody = std::size_t{1} << 30;
  for (;;) {
    const std::size_t used = body.size();
    if (used == kChunk) {
      try {
        body.reserve(kLargeBody);
      } catch (const std::bad_alloc&) {
        // Strict overcommit: grow as needed instead.
      }
    }
    body.resize(used + kChunk);
    gsize got = 0;
    const gboolean ok = g_input_stream_read_all(stream, body.data() + used, kChunk, &got, nullptr, nullptr);
    body.resize(used + got);
    if (!ok || got < kChunk) break;
  }
  g_object_unref(stream);
  return body;
}

CommandRequest parse_request(WebKitURISchemeRequest* request) {
  CommandRequest parsed;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      gchar* lower = g_ascii_strdown(name, -1);
      parsed.headers[lower] = value;
      g_free(lower);
    }
  }
  parsed.body = read_body(request);
  const auto type = parsed.header("content-type").value_or("");
  if (type.starts_with("application/octet-stream")) {
    parsed.body_kind = CommandRequest::BodyKind::Bytes;
  } else if (!parsed.body.empty() || type.starts_with("application/json")) {
    parsed.body_kind = CommandRequest::BodyKind::Json;
  }
  return parsed;
}

}  // namespace

Bridge::Bridge(Shell& shell, const CommandTable& commands) : shell_(shell), commands_(commands) {}

void Bridge::add_operation(std::string name, Operation operation) {
  operations_.insert_or_assign(std::move(name), std::move(operation));
}

void Bridge::handle(WebKitURISchemeRequest* request) {
  if (request_method(request) == "OPTIONS") {
    finish_with_bytes(request, 204, "text/plain", "", cors_headers());
    return;
  }
  auto reply = std::make_shared<SchemeReply>(request);
  if (!from_app_page(request)) {
    reply->reject("the host bridge answers the application's own pages only");
    return;
  }
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string path = percent_decode(raw_path ? raw_path : "");
  CommandRequest parsed = parse_request(request);

  static constexpr std::string_view kCommandPrefix = "/command/";
  static constexpr std::string_view kOperationPrefix = "/op/";
  if (path.starts_with(kCommandPrefix)) {
    const std::string name = path.substr(kCommandPrefix.size());
    if (!commands_.dispatch(name, parsed, reply)) reply->reject("command " + name + " not found");
  } else if (path.starts_with(kOperationPrefix)) {
    run_operation(path.substr(kOperationPrefix.size()), request, parsed, reply);
  } else {
    reply->reject("unknown bridge request " + path);
  }
}

void Bridge::run_operation(const std::string& name, WebKitURISchemeRequest* request, const CommandRequest& body,
                           ReplyPtr reply) {
  AppWindow* caller = AppWindow::from_web_view(webkit_uri_scheme_request_get_web_view(request));
  const auto operation = operations_.find(name);
  if (!caller || operation == operations_.end() ||
      !config::operation_allowed(name, caller->label(), from_app_page(request))) {
    reply->reject(name + " not allowed");
    return;
  }
  nlohmann::json args = nlohmann::json::object();
  if (body.body_kind == CommandRequest::BodyKind::Json && !body.body.empty()) {
    args = nlohmann::json::parse(body.body.begin(), body.body.end(), nullptr, false);
    if (args.is_discarded()) {
      reply->reject(name + ": the arguments are not valid JSON");
      return;
    }
  }
  operation->second(*caller, args, std::move(reply));
}

}  // namespace velira
