#pragma once
// Small helpers shared by the scheme handlers.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velira {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Answers `request` with `body`, taking ownership of the stream.
void finish_with_stream(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                        GInputStream* body, std::int64_t length, const HeaderList& headers);
void finish_with_bytes(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                       std::string body, const HeaderList& headers);

std::optional<std::string> request_header(WebKitURISchemeRequest* request, const char* name);
std::string request_method(WebKitURISchemeRequest* request);

// True when the request comes from a page of ours: a web view of one of the
// application's windows, currently showing a page of the app scheme.
bool from_app_page(WebKitURISchemeRequest* request);

// CORS answer headers for requests from the app origin; `methods` are the
// ones the scheme answers ("GET, HEAD").
HeaderList cors_headers(std::string_view methods);

}  // namespace velira
