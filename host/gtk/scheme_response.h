#pragma once
// Small helpers shared by the scheme handlers.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/scheme_answers.h"

namespace velira {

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

// Answers `request` with an answer of the core: its bytes, or its range
// of an open file read as the page takes it.
void finish_with_answer(WebKitURISchemeRequest* request, SchemeAnswer answer);

}  // namespace velira
