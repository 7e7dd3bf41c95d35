/*
 * Decides how requests to the program's own URL schemes are answered: bundled assets, the host
 * bridge and local files. A SchemeRules describes each scheme, and guard_answer has to be asked
 * first, since the functions that build answers check neither method nor origin. For a local file
 * the path must then pass the configured scope and the user's grants before the opened file is
 * turned into status, headers and byte range. Refusals by the bridge and for local files carry
 * CORS headers, so the page can read the reason.
 */
#include "host/core/scheme_answers.h"

#include "config/app_config.h"
#include "host/core/bridge_request.h"
#include "host/core/content_security_policy.h"
#include "host/core/http_range.h"
#include "host/core/percent_encoding.h"

namespace velira {

namespace {

// Compares whole entries of a ", " separated list: "GET, HEAD" is tried as "GET" from 0 and "HEAD"
// from 5, so "HE" does not match. Case matters.
bool answers_method(std::string_view methods, std::string_view method) {
  for (std::size_t start = 0; start < methods.size();) {
    const auto end = std::min(methods.find(", ", start), methods.size());
    if (methods.substr(start, end - start) == method) return true;
    start = end + 2;
  }
  return false;
}

// One matching pattern is enough; with no patterns configured, nothing is in scope.
bool in_local_file_scope(std::string_view path) {
  for (const auto& pattern : config::local_file_scope()) {
    if (glob_matches(pattern, path)) return true;
  }
  return false;
}

// Only `text` is folded to lower case, so `suffix` must be given in lower case. ".PDF" then counts
// as ".pdf".
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = text[text.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

std::string file_content_type(std::string_view path) {
  return ends_with_ignoring_case(path, ".pdf") ? "application/pdf" : "application/octet-stream";
}

constexpr std::string_view kFileMethods = "GET, HEAD";

SchemeAnswer local_file_refusal(int status, const std::string& text) {
  return SchemeAnswer::text(status, "text/plain; charset=utf-8", text, cors_headers(kFileMethods));
}

}  // namespace

// Only the application's origin may read these answers. Without the exposed names, a page's script
// could not see Content-Range or the ETag it has to send back in If-Match. OPTIONS is added here,
// so `methods` should not list it.
HeaderList cors_headers(std::string_view methods) {
  return {
      {"Access-Control-Allow-Origin", config::app_origin()},
      {"Access-Control-Allow-Methods", std::string(methods) + ", OPTIONS"},
      {"Access-Control-Allow-Headers", "*"},
      {"Access-Control-Expose-Headers", "Content-Range, Accept-Ranges, Content-Length, Content-Type, ETag"},
      {"Access-Control-Max-Age", "600"},
      {"Vary", "Origin"},
  };
}

std::optional<SchemeAnswer> guard_answer(const SchemeRules& rules, std::string_view method, bool from_app_page) {
  // Preflights come before the method check, since the rules' own lists do not contain OPTIONS. A
  // scheme open to other pages gets no such answer and refuses OPTIONS with 405.
  if (rules.for_app_pages_only && method == "OPTIONS") {
    return SchemeAnswer::text(204, "text/plain", "", cors_headers(rules.methods));
  }
  if (!answers_method(rules.methods, method)) {
    return rules.refuse(405, "this scheme answers " + std::string(rules.methods) + " requests only");
  }
  // Reached only with an allowed method, so a foreign page using a wrong one sees 405 and not 403.
  if (rules.for_app_pages_only && !from_app_page) return rules.refuse(403, rules.foreign_page_text);
  return std::nullopt;
}

SchemeRules app_asset_rules() {
  // The text for foreign pages is empty because the flag before it is false, and guard_answer then
  // never uses it.
  return SchemeRules{"GET, HEAD", false, {}, [](int status, const std::string& text) {
                       return SchemeAnswer::text(status, "text/plain; charset=utf-8", text);
                     }};
}

SchemeRules bridge_rules() {
  // Static, so the lambda below can use it without a capture.
  static constexpr std::string_view kBridgeMethods = "POST";
  return SchemeRules{kBridgeMethods, true, "the host bridge answers the application's own pages only",
                     [](int status, const std::string& text) {
                       return SchemeAnswer::text(status, "application/json", rejected_body(text),
                                                 cors_headers(kBridgeMethods));
                     }};
}

SchemeAnswer app_asset_answer(const Bundle& bundle, std::string_view url_path) {
  // The asset key a request names: its path, percent-decoded.
  const std::string key = percent_decode(url_path);
  const auto bytes = bundle.get(key);
  if (!bytes) return app_asset_rules().refuse(404, "asset not found: " + key);
  HeaderList headers;
  // Only HTML pages get the policy, extended with the hashes of that page's own scripts.
  if (key.ends_with(".html")) {
    headers.emplace_back("Content-Security-Policy",
                         policy_header(config::content_security_policy(), bundle.script_hashes_for_page(key)));
  }
  return SchemeAnswer::text(200, content_type_for(key, *bytes), std::string(bytes->begin(), bytes->end()),
                            std::move(headers));
}

SchemeRules local_file_rules() {
  return SchemeRules{kFileMethods, true, "local files are served to the application's own pages only",
                     local_file_refusal};
}

// Gives the path to open, or the finished refusal. Both checks must pass: a path within the scope
// is still refused until the user's grants cover it.
std::variant<std::string, SchemeAnswer> local_file_path_or_refusal(std::string_view url_path,
                                                                   const PathGrants& grants) {
  auto path = local_file_path(url_path);
  if (!path) return local_file_refusal(400, "no file path in the request");
  if (!in_local_file_scope(*path)) return local_file_refusal(403, "the path is outside the local-file scope: " + *path);
  if (!grants.may_read(*path)) return local_file_refusal(403, "the file was not opened by the user: " + *path);
  return std::move(*path);
}

SchemeAnswer local_file_answer(OpenedFile opened, const std::string& path, std::optional<std::string_view> if_match,
                               std::optional<std::string_view> range_header, HeldVersions& held) {
  if (!opened.fd) return local_file_refusal(opened.status, opened.error);
  const std::uint64_t size = opened.size;
  // A reader that fetches a file in ranges sends the first answer's ETag back. If a save replaced
  // the file in between, it gets 412 instead of bytes from another version.
  if (if_match && !validator_matches(*if_match, opened.validator)) {
    return local_file_refusal(412, "the file changed on disk since it was opened: " + path);
  }
  // Without If-Match the page is starting on this version, so it is recorded for later saves to
  // compare with. This must happen while `opened` still owns the descriptor, which is moved away
  // below.
  if (!if_match) held.hold(path, opened.validator, opened.fd.get());
  const RangeAnswer range = answer_range(range_header, size);
  SchemeAnswer answer;
  answer.headers = cors_headers(kFileMethods);
  answer.headers.emplace_back("Accept-Ranges", "bytes");
  answer.headers.emplace_back("Cache-Control", "no-store");
  answer.headers.emplace_back("ETag", opened.validator);
  if (range.kind != RangeAnswer::Kind::Full) answer.headers.emplace_back("Content-Range", range.content_range(size));
  // Returns without a file: `opened` keeps the descriptor, and Content-Range tells the page the
  // real size.
  if (range.kind == RangeAnswer::Kind::Unsatisfiable) {
    answer.status = 416;
    answer.content_type = "text/plain";
    return answer;
  }
  answer.status = range.status();
  answer.content_type = file_content_type(path);
  answer.first = range.first;
  // An empty file has no first or last byte for a range to name, so its length is set directly.
  answer.length = size == 0 ? 0 : range.length();
  answer.file = std::move(opened.fd);
  return answer;
}

std::string url_path(std::string_view url) {
  const auto end = url.find_first_of("?#");
  if (end != std::string_view::npos) url = url.substr(0, end);
  const auto authority = url.find("://");
  if (authority == std::string_view::npos) return "/";
  const auto path = url.find('/', authority + 3);
  return path == std::string_view::npos ? "/" : std::string(url.substr(path));
}

bool glob_matches(std::string_view pattern, std::string_view text) {
  // Greedy with one backtrack point: the last "*" seen.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star first stands for no characters; `resume` remembers where its run ends.
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the star takes one more character and the rest is tried again. With "*.pdf"
      // and "a.pdf.pdf", the first ".pdf" uses up the pattern too early, so matching restarts
      // until the star covers "a.pdf". A star may cross "/" as well.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up; what remains of the pattern may only have been stars.
  return p == pattern.size();
}

}  // namespace velira
