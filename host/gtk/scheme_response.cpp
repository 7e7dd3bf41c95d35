/*
 * Turns the core's answers into WebKit scheme responses and reads what is needed from requests. An
 * answer that holds a file becomes a range stream and one that holds bytes a memory stream; both
 * end in finish_with_stream, which sets status, type and headers and finishes the request.
 */
#include "host/gtk/scheme_response.h"

#include "config/app_config.h"
#include "host/gtk/app_window.h"
#include "host/gtk/owned.h"
#include "host/gtk/range_input_stream.h"

namespace velira {

void finish_with_stream(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                        GInputStream* body, std::int64_t length, const HeaderList& headers) {
  // Takes over the caller's reference without adding one. The response holds its own, so the body
  // outlives this function for as long as WebKit reads it.
  const auto stream = GRef<GInputStream>::adopt(body);
  const auto response = GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  // The content type must also be a header, or fetch() shows none.
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(soup_headers, "Content-Type", content_type.c_str());
  // Replacing means that a repeated name keeps its last value, and that a Content-Type in
  // `headers` would override the one set above.
  for (const auto& [name, value] : headers) soup_message_headers_replace(soup_headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_with_bytes(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                       std::string body, const HeaderList& headers) {
  // Read before the move below, after which the size of `body` can no longer be relied on.
  const auto length = static_cast<std::int64_t>(body.size());
  // The string moves to the heap so that the GBytes can point into its buffer without a copy. The
  // free function deletes it once the last reference, normally the stream's, is gone.
  auto* owned = new std::string(std::move(body));
  const GUniquePtr<GBytes> bytes(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes.get());
  finish_with_stream(request, status, content_type, stream, length, headers);
}

std::optional<std::string> request_header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!headers) return std::nullopt;
  const char* value = soup_message_headers_get_one(headers, name);
  // A missing header gives nullopt, while one that is present but empty gives an empty string.
  if (!value) return std::nullopt;
  return std::string(value);
}

std::string request_method(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  return method ? method : "GET";
}

bool from_app_page(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (!view || !AppWindow::from_web_view(view)) return false;
  const char* uri = webkit_web_view_get_uri(view);
  const std::string prefix = config::app_origin() + "/";
  return uri && std::string_view(uri).starts_with(prefix);
}

void finish_with_answer(WebKitURISchemeRequest* request, SchemeAnswer answer) {
  if (answer.file) {
    // Only the descriptor is moved out of `answer`; its other fields stay readable whatever order
    // the arguments are evaluated in.
    finish_with_stream(request, answer.status, answer.content_type,
                       range_input_stream_new(std::move(answer.file), answer.first, answer.length),
                       static_cast<std::int64_t>(answer.length), answer.headers);
    return;
  }
  finish_with_bytes(request, answer.status, answer.content_type, std::move(answer.body), answer.headers);
}

}  // namespace velira
