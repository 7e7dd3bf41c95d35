/*
 * Turns a page's request on the command scheme into a Call for the route table and sends the
 * handler's answer back as an HTTP-like response. Bridge::serve collects the headers, a body that
 * is still unread and the calling window's label, then passes them on with a shared SchemeReply.
 * Bodies go through one worker queue and handlers run on the event loop; the reply returns to the
 * event loop from either.
 */
#include "host/gtk/bridge.h"

#include <utility>

#include "host/core/bridge_call.h"
#include "host/core/bridge_request.h"
#include "host/gtk/app_window.h"
#include "host/gtk/guarded.h"
#include "host/gtk/owned.h"
#include "host/gtk/scheme_response.h"
#include "host/gtk/serial_queue.h"

namespace velira {

namespace {

// Answers the scheme request once, on the event-loop thread, whichever
// thread the handler replies from.
class SchemeReply final : public Reply {
 public:
  explicit SchemeReply(WebKitURISchemeRequest* request)
      : request_(GRef<WebKitURISchemeRequest>::retain(request)) {}
  // When the last holder lets go without answering, the page gets a 500 instead of waiting
  // forever.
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

  // The first answer counts. It empties request_, so after a resolve a later reject returns at the
  // check, and the destructor adds nothing.
  void finish(int status, std::string body) {
    if (!request_) return;
    auto* pending = new Pending{std::exchange(request_, {}), status, std::move(body)};
    // Runs at once when called on the thread that owns the default main context, otherwise queued
    // for it. Pending carries the request reference along, so it is also released there.
    g_main_context_invoke(nullptr, [](gpointer data) -> gboolean {
      std::unique_ptr<Pending> answer(static_cast<Pending*>(data));
      guarded("bridge reply", [&] {
        finish_with_bytes(answer->request.get(), answer->status, "application/json", std::move(answer->body),
                          cors_headers(bridge_rules().methods));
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
      // HTTP header names ignore case, so they are stored in lower case for lookup by one
      // spelling. If a name is repeated, the last value stays.
      const GChars lower(g_ascii_strdown(name, -1));
      parsed.headers[lower.get()] = value;
    }
  }
  const auto stream = GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  // The lambda holds its own stream reference and can run after serve has returned. It blocks
  // until size bytes or the end: a 10-byte body read 4 at a time gives 4, 4, 2, then 0. No stream
  // counts as an empty body; nullopt means a read error.
  parsed.read_body = [stream](void* buffer, std::size_t size) -> std::optional<std::size_t> {
    if (!stream) return 0;
    gsize got = 0;
    if (!g_input_stream_read_all(stream.get(), buffer, size, &got, nullptr, nullptr)) return std::nullopt;
    return got;
  };
  return parsed;
}

class Bridge final : public SchemeHandler {
 public:
  explicit Bridge(const RouteTable& routes) : routes_(routes) {}

  SchemeRules rules() const override { return bridge_rules(); }

  void serve(WebKitURISchemeRequest* request) override {
    auto reply = std::make_shared<SchemeReply>(request);
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    Call call;
    call.request = request_without_body(request);
    const AppWindow* caller = AppWindow::from_web_view(webkit_uri_scheme_request_get_web_view(request));
    // A view that belongs to no known window gives an empty label.
    call.window = caller ? caller->label() : std::string();
    call.from_app_page = true;  // the guard let only our pages through
    // Bodies read whole are read and parsed on one worker, in the order
    // calls came, so the event loop only ever runs handlers.
    static SerialQueue body_queue;
    static const BridgeThreads threads{[](Job job) { body_queue.push(std::move(job)); },
                                       [](Job job) { on_event_loop(std::move(job)); }};
    serve_bridge_call(routes_, raw_path ? raw_path : "", std::move(call), std::move(reply), threads);
  }


 private:
  // Not owned: the table must outlive the handler.
  const RouteTable& routes_;
};

}  // namespace

std::unique_ptr<SchemeHandler> bridge_scheme(const RouteTable& routes) { return std::make_unique<Bridge>(routes); }

}  // namespace velira
