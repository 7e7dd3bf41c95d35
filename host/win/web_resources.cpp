#include "host/win/web_resources.h"

#include <shlwapi.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "config/app_config.h"
#include "host/core/scheme_answers.h"
#include "host/core/wide_text_windows.h"
#include "host/win/com_object.h"
#include "host/win/file_range_stream.h"
#include "host/win/ui_thread.h"

namespace velira {

namespace {

std::wstring wide(std::string_view text) { return wide_from_utf8(text).value_or(std::wstring()); }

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

  std::optional<std::string> header(const wchar_t* name) const {
    BOOL present = FALSE;
    if (!headers || FAILED(headers->Contains(name, &present)) || !present) return std::nullopt;
    LPWSTR value = nullptr;
    if (FAILED(headers->GetHeader(name, &value))) return std::nullopt;
    return text_of(value);
  }
};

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
  return page && page->starts_with(config::app_origin() + "/");
}

std::wstring header_block(const SchemeAnswer& answer) {
  std::string block = "Content-Type: " + answer.content_type + "\r\n";
  if (!answer.file) block += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
  else block += "Content-Length: " + std::to_string(answer.length) + "\r\n";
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
    default: return status < 400 ? L"OK" : L"Error";
  }
}

void respond(ICoreWebView2Environment* environment, ICoreWebView2WebResourceRequestedEventArgs* args,
             SchemeAnswer answer) {
  ComPtr<IStream> content;
  if (answer.file) {
    content = file_range_stream(std::move(answer.file), answer.first, answer.length);
  } else {
    content = ComPtr<IStream>::adopt(::SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                                         static_cast<UINT>(answer.body.size())));
  }
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(environment->CreateWebResourceResponse(content.get(), answer.status, reason_phrase(answer.status),
                                                       header_block(answer).c_str(), response.put()))) {
    args->put_Response(response.get());
  }
}

class SchemeServer : public std::enable_shared_from_this<SchemeServer> {
 public:
  SchemeServer(ICoreWebView2Environment* environment, const Bundle& bundle, const PathGrants& grants,
               HeldVersions& held)
      : environment_(ComPtr<ICoreWebView2Environment>::retain(environment)),
        bundle_(bundle),
        grants_(grants),
        held_(held) {}

  void serve(ICoreWebView2* view, ICoreWebView2WebResourceRequestedEventArgs* args) {
    const auto request = read_request(args);
    if (!request) return;
    const std::string_view scheme = scheme_of(request->url);
    const bool files = scheme == config::kLocalFileScheme;
    if (!files && scheme != config::kAppScheme) return;  // not ours: the bridge's or the web's
    const SchemeRules rules = files ? local_file_rules() : app_asset_rules();
    if (auto refused = guard_answer(rules, request->method, from_app_page(view))) {
      respond(environment_.get(), args, std::move(*refused));
      return;
    }
    const std::string path = url_path(request->url);
    if (!files) {
      respond(environment_.get(), args, app_asset_answer(bundle_, path));
      return;
    }
    auto granted = local_file_path_or_refusal(path, grants_);
    if (auto* refused = std::get_if<SchemeAnswer>(&granted)) {
      respond(environment_.get(), args, std::move(*refused));
      return;
    }
    // Opening can block (a slow or hung network share): a worker opens,
    // the UI thread answers.
    ComPtr<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(deferral.put()))) return;
    auto held_args = ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::retain(args);
    std::thread([self = shared_from_this(), file = std::get<std::string>(granted), if_match = request->header(L"If-Match"),
                 range = request->header(L"Range"), held_args, deferral]() mutable {
      OpenedFile opened = open_regular_file(file);
      on_ui_thread([self, file, if_match, range, held_args, deferral,
                    opened = std::make_shared<OpenedFile>(std::move(opened))]() mutable {
        respond(self->environment_.get(), held_args.get(),
                local_file_answer(std::move(*opened), file, if_match, range, self->held_));
        deferral->Complete();
      });
    }).detach();
  }

 private:
  ComPtr<ICoreWebView2Environment> environment_;
  const Bundle& bundle_;
  const PathGrants& grants_;
  HeldVersions& held_;
};

}  // namespace

void serve_app_schemes(AppWindow& window, ICoreWebView2Environment* environment, const Bundle& bundle,
                       const PathGrants& grants, HeldVersions& held) {
  ICoreWebView2* view = window.web_view();
  for (const auto scheme : {config::kAppScheme, config::kLocalFileScheme}) {
    view->AddWebResourceRequestedFilter(wide(std::string(scheme) + "://*").c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  }
  // One server per window, living as long as the event handler that holds it.
  auto server = std::make_shared<SchemeServer>(environment, bundle, grants, held);
  EventRegistrationToken token{};
  view->add_WebResourceRequested(
      ComPtr<ICoreWebView2WebResourceRequestedEventHandler>::adopt(
          make_callback<ICoreWebView2WebResourceRequestedEventHandler>(
              IID_ICoreWebView2WebResourceRequestedEventHandler,
              [server](ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
                server->serve(sender, args);
                return S_OK;
              }))
          .get(),
      &token);
}

}  // namespace velira
