#pragma once
// What the app and local-file schemes answer, whatever web view asks: the
// guard every scheme shares, the bundle's pages with their policy, and
// granted local files in byte ranges with their version. The platform
// layers only carry requests in and answers out.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/core/bundle.h"
#include "host/core/held_versions.h"
#include "host/core/local_files.h"
#include "host/core/regular_file.h"

namespace velira {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// CORS answer headers for requests from the app origin; `methods` are the
// ones the scheme answers ("GET, HEAD").
HeaderList cors_headers(std::string_view methods);

struct SchemeAnswer {
  int status = 200;
  std::string content_type;
  HeaderList headers;   // besides Content-Type
  std::string body;     // the bytes, unless `file` is open
  UniqueFd file;        // a range of an open file: `length` bytes from `first`
  std::uint64_t first = 0;
  std::uint64_t length = 0;

  // The bytes the answer carries: the range's, or the body's.
  std::uint64_t content_length() const { return file ? length : body.size(); }

  static SchemeAnswer text(int status, std::string content_type, std::string body, HeaderList headers = {}) {
    SchemeAnswer answer;
    answer.status = status;
    answer.content_type = std::move(content_type);
    answer.body = std::move(body);
    answer.headers = std::move(headers);
    return answer;
  }
};

// How one scheme meets the guard.
struct SchemeRules {
  std::string_view methods;        // as a CORS header lists them: "GET, HEAD"
  bool for_app_pages_only = false; // fetched across schemes by our pages only
  std::string foreign_page_text;   // what a page of another origin is told
  // The scheme's own form of a refusal.
  std::function<SchemeAnswer(int status, const std::string& text)> refuse;
};

// The guard every scheme shares: a preflight is answered, a method the
// scheme does not answer and a page of another origin are refused.
// Nothing when the request may go on.
std::optional<SchemeAnswer> guard_answer(const SchemeRules& rules, std::string_view method, bool from_app_page);

// The app scheme.
SchemeRules app_asset_rules();
// The command scheme behind hostBridge: POST from our pages only, refused
// in the bridge's JSON form.
SchemeRules bridge_rules();
// A bundle file by its URL path (percent-encoded), pages with their
// content security policy.
SchemeAnswer app_asset_answer(const Bundle& bundle, std::string_view url_path);

// The local-file scheme behind hostBridge.fileUrl.
SchemeRules local_file_rules();
// The granted path a request names, or its refusal. Fast: on any thread.
std::variant<std::string, SchemeAnswer> local_file_path_or_refusal(std::string_view url_path, const PathGrants& grants);
// The answer for `opened` (open_regular_file of `path`, which may block:
// off the event loop). A reader that names the version it has read so far
// (`if_match`) gets bytes of that version only; a reader's first request
// holds the version it starts on, for saves of its edits.
SchemeAnswer local_file_answer(OpenedFile opened, const std::string& path, std::optional<std::string_view> if_match,
                               std::optional<std::string_view> range, HeldVersions& held);

// The path of an absolute URL ("velira://localhost/web/a.html?x#y" gives
// "/web/a.html"), still percent-encoded; "/" when it has none. For web
// views that hand a request over as its whole URL.
std::string url_path(std::string_view url);

// A glob without path rules: "*" matches any run of characters ("/" and
// "\" included), "?" any one.
bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace velira
