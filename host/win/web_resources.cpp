/*
 * Answers the web view's requests for the app, local-file and command schemes. The event handler
 * passes a request to the window's SchemeServer, which reads it, applies the scheme's guard and
 * takes one of three paths. Bundled assets are answered at once, files are opened on a pool thread
 * and answered back on the UI thread, and bridge calls go to the route table with a WebViewReply.
 * The last two hold a deferral, which is completed only after the response has been set.
 */
#include "host/win/web_resources.h"

#include <shlwapi.h>

#include <memory>
#include <algorithm>
#include <optional>
#include <string>
#include <variant>

#include "config/app_config.h"
#include "host/core/bridge_request.h"
#include "host/core/scheme_answers.h"
#include "host/core/wide_text_windows.h"
#include "host/win/com_object.h"
#include "host/win/file_range_stream.h"
#include "host/win/thread_pool.h"
#include "host/win/ui_thread.h"

namespace velira {

namespace {

// Text that cannot be converted becomes an empty string, with no error passed on.
std::wstring wide(std::string_view text) { return wide_from_utf8(text).value_or(std::wstring()); }

// Takes ownership of a string the web view allocated and frees it after conversion, so callers
// must not use or free the pointer again.
std::optional<std::string> text_of(LPWSTR owned) {
  if (!owned) return std::nullopt;
  auto text = utf8_from_wide(owned);
  ::CoTaskMemFree(owned);
  return text;
}

struct Request {
  std::string url;
  std::string method;
  ComPtr<ICoreWebView2HttpRequestHeaders> headers;

  // Absent header, missing headers object and failed call all give nullopt, so a caller cannot
  // tell them apart.
  std::optional<std::string> header(const wchar_t* name) const {
    BOOL present = FALSE;
    if (!headers || FAILED(headers->Contains(name, &present)) || !present) return std::nullopt;
    LPWSTR value = nullptr;
    if (FAILED(headers->GetHeader(name, &value))) return std::nullopt;
    return text_of(value);
  }
};

// Only a missing request object or an unreadable URI gives nullopt. If get_Method fails the method
// stays empty, and if get_Headers fails the headers stay null, which header() and
// command_request() both check for.
std::optional<Request> read_request(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return std::nullopt;
  Request read;
  LPWSTR uri = nullptr;
  LPWSTR method = nullptr;
  if (FAILED(request->get_Uri(&uri))) return std::nullopt;
  read.url = text_of(uri).value_or(std::string());
  if (SUCCEEDED(request->get_Method(&method))) read.method = text_of(method).value_or("GET");
  request->get_Headers(read.headers.put());
  return read;
}

// "velira://localhost/..." -> "velira".
std::string_view scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  return colon == std::string_view::npos ? std::string_view() : url.substr(0, colon);
}

// True when the request comes from a page of ours: the web view shows a
// page of the app scheme.
bool from_app_page(ICoreWebView2* view) {
  LPWSTR source = nullptr;
  if (!view || FAILED(view->get_Source(&source))) return false;
  const auto page = text_of(source);
  // The added slash marks the end of the host name: with an origin ending in "localhost", a page
  // on "localhost.example" does not match.
  return page && page->starts_with(config::app_origin() + "/");
}

std::wstring header_block(const SchemeAnswer& answer) {
  std::string block = "Content-Type: " + answer.content_type + "\r\n";
  block += "Content-Length: " + std::to_string(answer.content_length()) + "\r\n";
  for (const auto& [name, value] : answer.headers) block += name + ": " + value + "\r\n";
  return wide(block);
}

const wchar_t* reason_phrase(int status) {
  switch (status) {
    case 200: return L"OK";
    case 204: return L"No Content";
    case 206: return L"Partial Content";
    case 400: return L"Bad Request";
    case 403: return L"Forbidden";
    case 404: return L"Not Found";
    case 405: return L"Method Not Allowed";
    case 412: return L"Precondition Failed";
    case 413: return L"Content Too Large";
    case 416: return L"Range Not Satisfiable";
    // For example, the 500 that an unanswered WebViewReply sends has no case of its own and gets
    // "Error".
    default: return status < 400 ? L"OK" : L"Error";
  }
}

void respond(ICoreWebView2Environment* environment, ICoreWebView2WebResourceRequestedEventArgs* args,
             SchemeAnswer answer) {
  ComPtr<IStream> content;
  if (answer.file) {
    content = file_range_stream(std::move(answer.file), answer.first, answer.length);
  } else {
    // SHCreateMemStream copies the bytes, so the stream can outlive `answer`, which is gone when
    // this function returns.
    content = ComPtr<IStream>::adopt(::SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                                         static_cast<UINT>(answer.body.size())));
  }
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(environment->CreateWebResourceResponse(content.get(), answer.status, reason_phrase(answer.status),
                                                       header_block(answer).c_str(), response.put()))) {
    args->put_Response(response.get());
  }
}

// The bridge's answer, given once from any thread, sent from the UI thread.
class WebViewReply final : public Reply {
 public:
  WebViewReply(ComPtr<ICoreWebView2Environment> environment, ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args,
               ComPtr<ICoreWebView2Deferral> deferral)
      : environment_(std::move(environment)), args_(std::move(args)), deferral_(std::move(deferral)) {}
  ~WebViewReply() override {
    // A reply released without an answer still ends the request, so the page gets a 500 instead of
    // waiting for ever. After an answer deferral_ is null and nothing more is sent.
    if (deferral_) finish(500, "the host dropped the request without an answer");
  }

  void resolve(const nlohmann::json& value) override { finish(200, resolved_body(value)); }
  void reject(const std::string& error) override { finish(400, rejected_body(error)); }
  void reject_with_status(int status, const std::string& error) override { finish(status, rejected_body(error)); }

 private:
  void finish(int status, std::string body) {
    // The deferral doubles as the once-only mark: the first answer moves it into the posted work,
    // so a later resolve or reject stops here.
    if (!deferral_) return;
    on_ui_thread([environment = environment_, args = std::move(args_), deferral = std::move(deferral_), status,
                  body = std::move(body)]() mutable {
      respond(environment.get(), args.get(),
              SchemeAnswer::text(status, "application/json", std::move(body), cors_headers(bridge_rules().methods)));
      // Must follow respond(): completing the deferral tells the web view that the response is
      // final.
      deferral->Complete();
    });
  }

  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args_;
  ComPtr<ICoreWebView2Deferral> deferral_;
};

// The request's headers, lower-cased, and its body (WebView2 hands it over
// whole, as a stream already in memory).
CommandRequest command_request(const Request& request, ICoreWebView2WebResourceRequestedEventArgs* args) {
  CommandRequest parsed;
  ComPtr<ICoreWebView2HttpHeadersCollectionIterator> headers;
  if (request.headers && SUCCEEDED(request.headers->GetIterator(headers.put()))) {
    BOOL has = FALSE;
    while (SUCCEEDED(headers->get_HasCurrentHeader(&has)) && has) {
      LPWSTR name = nullptr;
      LPWSTR value = nullptr;
      if (SUCCEEDED(headers->GetCurrentHeader(&name, &value))) {
        auto key = text_of(name).value_or(std::string());
        // Only ASCII letters change, whatever the locale: "If-Match" becomes "if-match", and
        // lookups in parsed.headers must use that form. If a name comes up twice, the later value
        // replaces the earlier one.
        for (char& c : key) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        parsed.headers[key] = text_of(value).value_or(std::string());
      }
      BOOL more = FALSE;
      // Stops on a failed move as well as at the end, so a broken iterator cannot keep the loop on
      // the same header.
      if (FAILED(headers->MoveNext(&more)) || !more) break;
    }
  }
  ComPtr<ICoreWebView2WebResourceRequest> source;
  ComPtr<IStream> body;
  if (SUCCEEDED(args->get_Request(source.put())) && source) source->get_Content(body.put());
  // The stream is captured by value, so the body can still be read after this function returns.
  // The callback gives the number of bytes read, 0 when there is no body, and nullopt when a read
  // fails.
  parsed.read_body = [body](void* buffer, std::size_t size) -> std::optional<std::size_t> {
    if (!body) return 0;
    ULONG got = 0;
    // ULONG has 32 bits, so a 4 GiB size would be cast to 0. The cap of 1 GiB prevents that; a
    // larger request simply gets a smaller count back.
    const HRESULT result = body->Read(buffer, static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30)), &got);
    if (FAILED(result)) return std::nullopt;
    return got;
  };
  return parsed;
}

// Everything but the environment is held by reference, so the sources must outlive the server. It
// is shared so that a file job under way can keep it alive after the event handler has let it go.
class SchemeServer : public std::enable_shared_from_this<SchemeServer> {
 public:
  SchemeServer(ICoreWebView2Environment* environment, const SchemeSources& sources)
      : environment_(ComPtr<ICoreWebView2Environment>::retain(environment)),
        bundle_(sources.bundle),
        grants_(sources.grants),
        held_(sources.held),
        routes_(sources.routes),
        bridge_threads_(sources.bridge_threads) {}

  void serve(AppWindow& window, ICoreWebView2WebResourceRequestedEventArgs* args) {
    const auto request = read_request(args);
    if (!request) return;
    const std::string_view scheme = scheme_of(request->url);
    const bool files = scheme == config::kLocalFileScheme;
    const bool bridge = scheme == config::kCommandScheme;
    if (!files && !bridge && scheme != config::kAppScheme) return;  // not ours: the web's
    const SchemeRules rules = files ? local_file_rules() : bridge ? bridge_rules() : app_asset_rules();
    // The guard runs before the path is even extracted, for all three schemes, and a refusal is
    // answered on the spot without a deferral.
    if (auto refused = guard_answer(rules, request->method, from_app_page(window.web_view()))) {
      respond(environment_.get(), args, std::move(*refused));
      return;
    }
    const std::string path = url_path(request->url);
    if (bridge) {
      ComPtr<ICoreWebView2Deferral> deferral;
      // The deferral keeps the request open after the event handler returns; without it the web
      // view would go on before the bridge has answered.
      if (FAILED(args->GetDeferral(deferral.put()))) return;
      auto reply = std::make_shared<WebViewReply>(environment_, ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::retain(args),
                                                  std::move(deferral));
      Call call;
      call.request = command_request(*request, args);
      call.window = window.label();
      call.from_app_page = true;  // the guard let only our pages through
      serve_bridge_call(routes_, path, std::move(call), std::move(reply), bridge_threads_);
      return;
    }
    if (!files) {
      respond(environment_.get(), args, app_asset_answer(bundle_, path));
      return;
    }
    auto granted = local_file_path_or_refusal(path, grants_);
    if (auto* refused = std::get_if<SchemeAnswer>(&granted)) {
      respond(environment_.get(), args, std::move(*refused));
      return;
    }
    // Opening can block (a slow or hung network share): a pool thread
    // opens, the UI thread answers. The web view's objects are handed on,
    // never released, off the UI thread.
    ComPtr<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(deferral.put()))) return;
    auto held_args = ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::retain(args);
    // The two headers are read now, on the UI thread, so that the job carries plain strings and
    // makes no web view calls. `self` keeps the server's environment alive until the answer is
    // sent.
    run_in_thread_pool([self = shared_from_this(), file = std::get<std::string>(granted),
                        if_match = request->header(L"If-Match"), range = request->header(L"Range"), held_args,
                        deferral]() mutable {
      OpenedFile opened = open_regular_file(file);
      // std::function needs a callable that can be copied; the shared_ptr provides that whether or
      // not OpenedFile itself can be copied.
      on_ui_thread([self = std::move(self), file, if_match, range, held_args = std::move(held_args),
                    deferral = std::move(deferral), opened = std::make_shared<OpenedFile>(std::move(opened))]() mutable {
        respond(self->environment_.get(), held_args.get(),
                local_file_answer(std::move(*opened), file, if_match, range, self->held_));
        deferral->Complete();
      });
    });
  }

 private:
  ComPtr<ICoreWebView2Environment> environment_;
  const Bundle& bundle_;
  const PathGrants& grants_;
  HeldVersions& held_;
  const RouteTable& routes_;
  const BridgeThreads& bridge_threads_;
};

}  // namespace

void serve_app_schemes(AppWindow& window, ICoreWebView2Environment* environment, const SchemeSources& sources) {
  ICoreWebView2* view = window.web_view();
  for (const auto scheme : {config::kAppScheme, config::kLocalFileScheme, config::kCommandScheme}) {
    view->AddWebResourceRequestedFilter(wide(std::string(scheme) + "://*").c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  }
  // One server per window, living as long as the event handler that holds it.
  auto server = std::make_shared<SchemeServer>(environment, sources);
  // The handler keeps the window handle and looks the AppWindow up again for each event, so a
  // request that arrives after the window has gone is ignored instead of reaching a dead object.
  const HWND hwnd = window.hwnd();
  on_event(view, &ICoreWebView2::add_WebResourceRequested, IID_ICoreWebView2WebResourceRequestedEventHandler,
      [server, hwnd](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
        if (AppWindow* target = AppWindow::from_hwnd(hwnd)) server->serve(*target, args);
        return S_OK;
      });
}

}  // namespace velira
