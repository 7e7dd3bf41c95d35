#include "host/gtk/schemes.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/core/content_security_policy.h"
#include "host/core/http_range.h"
#include "host/core/percent_encoding.h"
#include "host/gtk/bridge.h"
#include "host/gtk/range_input_stream.h"
#include "host/gtk/scheme_response.h"
#include "host/gtk/shell.h"

namespace velira {

namespace {

// The asset key a request names: its path, percent-decoded.
std::string asset_key(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  return percent_decode(path ? path : "");
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  const std::string key = asset_key(request);
  auto bytes = shell.context().bundle.get(key);
  if (!bytes) {
    finish_with_bytes(request, 404, "text/plain; charset=utf-8", "asset not found: " + key, {});
    return;
  }
  HeaderList headers;
  if (key.ends_with(".html")) {
    headers.emplace_back("Content-Security-Policy",
                         policy_header(config::content_security_policy(),
                                       shell.context().bundle.script_hashes_for_page(key)));
  }
  const std::string type = content_type_for(key, *bytes);
  finish_with_bytes(request, 200, type, std::string(bytes->begin(), bytes->end()), headers);
}

bool in_local_file_scope(const std::string& path) {
  for (const auto& pattern : config::local_file_scope()) {
    // Without FNM_PATHNAME a "*" also crosses "/", so "**" admits every path.
    if (fnmatch(pattern.c_str(), path.c_str(), 0) == 0) return true;
  }
  return false;
}

int status_for_errno(int code) {
  switch (code) {
    case ENOENT: case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 404;
    case EACCES: case EPERM: return 403;
    default: return 500;
  }
}

std::string file_content_type(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot != std::string::npos && g_ascii_strcasecmp(path.c_str() + dot, ".pdf") == 0) return "application/pdf";
  return "application/octet-stream";
}

void fail_file(WebKitURISchemeRequest* request, int status, const std::string& message) {
  finish_with_bytes(request, status, "text/plain; charset=utf-8", message, cors_headers());
}

// Serves a local file with byte-range support, reading only what is asked.
void serve_local_file(WebKitURISchemeRequest* request, gpointer) {
  const std::string method = request_method(request);
  if (method == "OPTIONS") {
    finish_with_bytes(request, 204, "text/plain", "", cors_headers());
    return;
  }
  if (!from_app_page(request)) {
    fail_file(request, 403, "local files are served to the application's own pages only");
    return;
  }
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string path = percent_decode(raw_path && *raw_path ? raw_path + 1 : "");
  if (path.empty() || path.find('\0') != std::string::npos) {
    fail_file(request, 400, "no file path in the request");
    return;
  }
  if (!in_local_file_scope(path)) {
    fail_file(request, 403, "the path is outside the local-file scope: " + path);
    return;
  }

  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    fail_file(request, status_for_errno(code), std::string(g_strerror(code)) + ": " + path);
    return;
  }
  struct stat info{};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    fail_file(request, 404, "not a regular file: " + path);
    return;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const RangeAnswer answer = answer_range(request_header(request, "Range"), size);

  HeaderList headers = cors_headers();
  headers.emplace_back("Accept-Ranges", "bytes");
  headers.emplace_back("Cache-Control", "no-store");
  if (answer.kind != RangeAnswer::Kind::Full) headers.emplace_back("Content-Range", answer.content_range(size));
  if (answer.kind == RangeAnswer::Kind::Unsatisfiable) {
    close(fd);
    finish_with_bytes(request, 416, "text/plain", "", headers);
    return;
  }
  const std::uint64_t length = size == 0 ? 0 : answer.length();
  finish_with_stream(request, answer.status(), file_content_type(path),
                     range_input_stream_new(fd, answer.first, length), static_cast<std::int64_t>(length), headers);
}

void serve_command(WebKitURISchemeRequest* request, gpointer data) {
  static_cast<Shell*>(data)->bridge().handle(request);
}

}  // namespace

void register_schemes(Shell& shell, WebKitWebContext* context) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  const struct {
    std::string_view scheme;
    WebKitURISchemeRequestCallback handler;
  } schemes[] = {
      {config::kAppScheme, serve_asset},
      {config::kCommandScheme, serve_command},
      {config::kLocalFileScheme, serve_local_file},
  };
  for (const auto& [scheme, handler] : schemes) {
    const std::string name(scheme);
    webkit_web_context_register_uri_scheme(context, name.c_str(), handler, &shell, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
}

}  // namespace velira
