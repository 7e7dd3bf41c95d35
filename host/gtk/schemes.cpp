#include "host/gtk/schemes.h"

#include <fnmatch.h>

#include <string>

#include "config/app_config.h"
#include "host/core/content_security_policy.h"
#include "host/core/http_range.h"
#include "host/core/percent_encoding.h"
#include "host/core/regular_file.h"
#include "host/gtk/guarded.h"
#include "host/gtk/owned.h"
#include "host/gtk/range_input_stream.h"
#include "host/gtk/scheme_response.h"

namespace velira {

namespace {

bool answers_method(std::string_view methods, const std::string& method) {
  for (std::size_t start = 0; start < methods.size();) {
    const auto end = std::min(methods.find(", ", start), methods.size());
    if (methods.substr(start, end - start) == method) return true;
    start = end + 2;
  }
  return false;
}

// The guard every scheme shares: preflight, method, origin.
void guard_and_serve(WebKitURISchemeRequest* request, gpointer data) {
  auto& handler = *static_cast<SchemeHandler*>(data);
  guarded("scheme request", [&] {
    const std::string method = request_method(request);
    if (handler.for_app_pages_only() && method == "OPTIONS") {
      finish_with_bytes(request, 204, "text/plain", "", cors_headers(handler.methods()));
      return;
    }
    if (!answers_method(handler.methods(), method)) {
      handler.refuse(request, 405, "this scheme answers " + std::string(handler.methods()) + " requests only");
      return;
    }
    if (handler.for_app_pages_only() && !from_app_page(request)) {
      handler.refuse(request, 403, handler.foreign_page_text());
      return;
    }
    handler.serve(request);
  });
}

class AppAssets final : public SchemeHandler {
 public:
  explicit AppAssets(const Bundle& bundle) : bundle_(bundle) {}

  std::string_view methods() const override { return "GET, HEAD"; }
  bool for_app_pages_only() const override { return false; }
  std::string foreign_page_text() const override { return {}; }

  void refuse(WebKitURISchemeRequest* request, int status, const std::string& text) override {
    finish_with_bytes(request, status, "text/plain; charset=utf-8", text, {});
  }

  void serve(WebKitURISchemeRequest* request) override {
    // The asset key a request names: its path, percent-decoded.
    const char* path = webkit_uri_scheme_request_get_path(request);
    const std::string key = percent_decode(path ? path : "");
    auto bytes = bundle_.get(key);
    if (!bytes) {
      refuse(request, 404, "asset not found: " + key);
      return;
    }
    HeaderList headers;
    if (key.ends_with(".html")) {
      headers.emplace_back("Content-Security-Policy",
                           policy_header(config::content_security_policy(), bundle_.script_hashes_for_page(key)));
    }
    const std::string type = content_type_for(key, *bytes);
    finish_with_bytes(request, 200, type, std::string(bytes->begin(), bytes->end()), headers);
  }

 private:
  const Bundle& bundle_;
};

bool in_local_file_scope(const std::string& path) {
  for (const auto& pattern : config::local_file_scope()) {
    // Without FNM_PATHNAME a "*" also crosses "/", so "**" admits every path.
    if (fnmatch(pattern.c_str(), path.c_str(), 0) == 0) return true;
  }
  return false;
}

std::string file_content_type(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot != std::string::npos && g_ascii_strcasecmp(path.c_str() + dot, ".pdf") == 0) return "application/pdf";
  return "application/octet-stream";
}

class LocalFiles final : public SchemeHandler {
 public:
  LocalFiles(const PathGrants& grants, HeldVersions& held) : grants_(grants), held_(held) {}

  std::string_view methods() const override { return "GET, HEAD"; }
  bool for_app_pages_only() const override { return true; }
  std::string foreign_page_text() const override {
    return "local files are served to the application's own pages only";
  }

  void refuse(WebKitURISchemeRequest* request, int status, const std::string& text) override {
    finish_with_bytes(request, status, "text/plain; charset=utf-8", text, cors_headers(methods()));
  }

  void serve(WebKitURISchemeRequest* request) override {
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    const auto path = local_file_path(raw_path ? raw_path : "");
    if (!path) {
      refuse(request, 400, "no file path in the request");
      return;
    }
    if (!in_local_file_scope(*path)) {
      refuse(request, 403, "the path is outside the local-file scope: " + *path);
      return;
    }
    if (!grants_.may_read(*path)) {
      refuse(request, 403, "the file was not opened by the user: " + *path);
      return;
    }
    // Opening can block (a FIFO, a slow or hung mount): a worker thread
    // opens, the event loop answers.
    auto* job = new OpenJob{this, GRef<WebKitURISchemeRequest>::retain(request), *path, {}};
    const auto task = GRef<GTask>::adopt(g_task_new(nullptr, nullptr, on_opened, job));
    g_task_set_task_data(task.get(), job, [](gpointer data) { delete static_cast<OpenJob*>(data); });
    g_task_run_in_thread(task.get(), [](GTask* running, gpointer, gpointer data, GCancellable*) {
      auto& opening = *static_cast<OpenJob*>(data);
      opening.opened = guarded("opening a local file", [&] { return open_regular_file(opening.path); },
                               OpenedFile{UniqueFd(), 0, 500, "the file could not be opened", {}});
      g_task_return_boolean(running, TRUE);
    });
  }

 private:
  struct OpenJob {
    LocalFiles* self;
    GRef<WebKitURISchemeRequest> request;
    std::string path;
    OpenedFile opened;
  };

  static void on_opened(GObject*, GAsyncResult* result, gpointer) {
    auto& job = *static_cast<OpenJob*>(g_task_get_task_data(G_TASK(result)));
    guarded("answering a local file", [&] { job.self->answer(job); });
  }

  void answer(OpenJob& job) {
    WebKitURISchemeRequest* request = job.request.get();
    if (!job.opened.fd) {
      refuse(request, job.opened.status, job.opened.error);
      return;
    }
    const std::uint64_t size = job.opened.size;
    // A reader that names the version it has read so far gets bytes of that
    // version only.
    const auto expected = request_header(request, "If-Match");
    if (expected && !validator_matches(*expected, job.opened.validator)) {
      refuse(request, 412, "the file changed on disk since it was opened: " + job.path);
      return;
    }
    // A reader's first request: the version it starts on stays at hand for
    // saving its edits, whatever happens to the file meanwhile.
    if (!expected) held_.hold(job.path, job.opened.validator, job.opened.fd.get());
    const RangeAnswer range = answer_range(request_header(request, "Range"), size);
    HeaderList headers = cors_headers(methods());
    headers.emplace_back("Accept-Ranges", "bytes");
    headers.emplace_back("Cache-Control", "no-store");
    headers.emplace_back("ETag", job.opened.validator);
    if (range.kind != RangeAnswer::Kind::Full) headers.emplace_back("Content-Range", range.content_range(size));
    if (range.kind == RangeAnswer::Kind::Unsatisfiable) {
      finish_with_bytes(request, 416, "text/plain", "", headers);
      return;
    }
    const std::uint64_t length = size == 0 ? 0 : range.length();
    finish_with_stream(request, range.status(), file_content_type(job.path),
                       range_input_stream_new(std::move(job.opened.fd), range.first, length),
                       static_cast<std::int64_t>(length), headers);
  }

  const PathGrants& grants_;
  HeldVersions& held_;
};

}  // namespace

void register_scheme(WebKitWebContext* context, std::string_view scheme, std::unique_ptr<SchemeHandler> handler) {
  const std::string name(scheme);
  webkit_web_context_register_uri_scheme(context, name.c_str(), guard_and_serve, handler.release(),
                                         [](gpointer data) { delete static_cast<SchemeHandler*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
}

std::unique_ptr<SchemeHandler> app_assets_scheme(const Bundle& bundle) { return std::make_unique<AppAssets>(bundle); }

std::unique_ptr<SchemeHandler> local_files_scheme(const PathGrants& grants, HeldVersions& held) {
  return std::make_unique<LocalFiles>(grants, held);
}

}  // namespace velira
