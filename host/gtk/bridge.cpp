#include "host/gtk/bridge.h"

#include <utility>

#include "host/core/bridge_request.h"
#include "host/core/percent_encoding.h"
#include "host/gtk/app_window.h"
#include "host/gtk/guarded.h"
#include "host/gtk/owned.h"
#include "host/gtk/scheme_response.h"
#include "host/gtk/serial_queue.h"

namespace velira {

namespace {

constexpr std::string_view kMethods = "POST";

// Answers the scheme request once, on the event-loop thread, whichever
// thread the handler replies from.
class SchemeReply final : public Reply {
 public:
  explicit SchemeReply(WebKitURISchemeRequest* request)
      : request_(GRef<WebKitURISchemeRequest>::retain(request)) {}
  ~SchemeReply() override {
    if (request_) finish(500, "the host dropped the request without an answer");
  }

  void resolve(const nlohmann::json& value) override { finish(200, resolved_body(value)); }
  void reject(const std::string& error) override { finish(400, rejected_body(error)); }
  void reject_with_status(int status, const std::string& error) override { finish(status, rejected_body(error)); }

 private:
  struct Pending {
    GRef<WebKitURISchemeRequest> request;
    int status;
    std::string body;
  };

  void finish(int status, std::string body) {
    if (!request_) return;
    auto* pending = new Pending{std::exchange(request_, {}), status, std::move(body)};
    g_main_context_invoke(nullptr, [](gpointer data) -> gboolean {
      std::unique_ptr<Pending> answer(static_cast<Pending*>(data));
      guarded("bridge reply", [&] {
        finish_with_bytes(answer->request.get(), answer->status, "application/json", std::move(answer->body),
                          cors_headers(kMethods));
      });
      return G_SOURCE_REMOVE;
    }, pending);
  }

  GRef<WebKitURISchemeRequest> request_;
};

// The request's headers and the body as a stream, not read yet: it may be
// large, and reading it can block.
CommandRequest request_without_body(WebKitURISchemeRequest* request) {
  CommandRequest parsed;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      const GChars lower(g_ascii_strdown(name, -1));
      parsed.headers[lower.get()] = value;
    }
  }
  if (parsed.header("content-type").value_or("").starts_with("application/octet-stream")) {
    parsed.body_kind = CommandRequest::BodyKind::Bytes;
  }
  const auto stream = GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  parsed.read_body = [stream](void* buffer, std::size_t size) -> std::optional<std::size_t> {
    if (!stream) return 0;
    gsize got = 0;
    if (!g_input_stream_read_all(stream.get(), buffer, size, &got, nullptr, nullptr)) return std::nullopt;
    return got;
  };
  return parsed;
}

// Bodies read whole are read and parsed here, in the order calls came, so
// the event loop only ever runs handlers.
SerialQueue& body_queue() {
  static SerialQueue queue;
  return queue;
}

class Bridge final : public SchemeHandler {
 public:
  explicit Bridge(const RouteTable& routes) : routes_(routes) {}

  std::string_view methods() const override { return kMethods; }
  bool for_app_pages_only() const override { return true; }
  std::string foreign_page_text() const override { return "the host bridge answers the application's own pages only"; }

  void refuse(WebKitURISchemeRequest* request, int status, const std::string& text) override {
    finish_with_bytes(request, status, "application/json", rejected_body(text), cors_headers(kMethods));
  }

  void serve(WebKitURISchemeRequest* request) override {
    auto reply = std::make_shared<SchemeReply>(request);
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    const auto target = bridge_target(raw_path ? raw_path : "");
    if (!target) {
      reply->reject("unknown bridge request " + percent_decode(raw_path ? raw_path : ""));
      return;
    }
    Call call;
    call.request = request_without_body(request);
    const AppWindow* caller = AppWindow::from_web_view(webkit_uri_scheme_request_get_web_view(request));
    call.window = caller ? caller->label() : std::string();
    call.from_app_page = true;  // the guard let only our pages through
    // Refused calls are answered before their body is read.
    auto checked = routes_.admit(*target, std::move(call));
    if (!checked) {
      reply->fail(checked.error());
      return;
    }
    CommandRequest& parsed = checked->request();
    // A length declared too large is refused before any of the body is read.
    if (auto length = check_declared_length(parsed.header("content-length")); !length) {
      reply->fail(length.error());
      return;
    }
    if (checked->body() == RouteBody::Streamed) {
      // The route's own worker reads it, piece by piece.
      if (parsed.header("content-type").value_or("").starts_with("application/json")) {
        parsed.body_kind = CommandRequest::BodyKind::Json;
      }
      checked->run(std::move(reply));
      return;
    }
    body_queue().push([checked = std::move(*checked), reply]() mutable {
      CommandRequest& request = checked.request();
      auto body = read_limited(request.read_body);
      request.read_body = nullptr;
      if (!body) {
        reply->fail(body.error());
        return;
      }
      request.body = std::move(*body);
      if (request.body_kind != CommandRequest::BodyKind::Bytes &&
          (!request.body.empty() || request.header("content-type").value_or("").starts_with("application/json"))) {
        request.body_kind = CommandRequest::BodyKind::Json;
      }
      if (auto args = checked.take_args(); !args) {
        reply->fail(args.error());
        return;
      }
      on_event_loop([checked = std::move(checked), reply] { checked.run(reply); });
    });
  }

 private:
  const RouteTable& routes_;
};

}  // namespace

std::unique_ptr<SchemeHandler> bridge_scheme(const RouteTable& routes) { return std::make_unique<Bridge>(routes); }

}  // namespace velira
