/*
 * Passes requests for the custom URL schemes through one guard and on to the handler registered
 * for the scheme. Bundled assets are answered directly on the event loop. A local file has its
 * path checked there, is opened on a GTask worker thread, and is answered back on the event loop,
 * where the grants and held versions are used too.
 */
#include "host/gtk/schemes.h"

#include <string>
#include <variant>

#include "host/core/regular_file.h"
#include "host/core/scheme_answers.h"
#include "host/gtk/guarded.h"
#include "host/gtk/owned.h"
#include "host/gtk/scheme_response.h"

namespace velira {

namespace {

// The guard every scheme shares: preflight, method, origin.
void guard_and_serve(WebKitURISchemeRequest* request, gpointer data) {
  auto& handler = *static_cast<SchemeHandler*>(data);
  guarded("scheme request", [&] {
    const SchemeRules rules = handler.rules();
    // The page is examined only if the scheme's rules ask for it; for other schemes the request
    // counts as allowed on this point.
    const bool own_page = !rules.for_app_pages_only || from_app_page(request);
    // An empty result lets the request through. Anything else, a preflight reply included, is the
    // complete answer, and the handler never sees the request.
    if (auto refused = guard_answer(rules, request_method(request), own_page)) {
      finish_with_answer(request, std::move(*refused));
      return;
    }
    handler.serve(request);
  });
}

std::string request_path(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  return path ? path : "";
}

class AppAssets final : public SchemeHandler {
 public:
  explicit AppAssets(const Bundle& bundle) : bundle_(bundle) {}

  SchemeRules rules() const override { return app_asset_rules(); }

  void serve(WebKitURISchemeRequest* request) override {
    finish_with_answer(request, app_asset_answer(bundle_, request_path(request)));
  }

 private:
  // Borrowed: the bundle must live as long as the handler, which the web context owns after
  // registration.
  const Bundle& bundle_;
};

class LocalFiles final : public SchemeHandler {
 public:
  LocalFiles(const PathGrants& grants, HeldVersions& held) : grants_(grants), held_(held) {}

  SchemeRules rules() const override { return local_file_rules(); }

  void serve(WebKitURISchemeRequest* request) override {
    // Holds either the path to open or a finished refusal. Checking here means the worker needs
    // nothing but the path and never touches the grants.
    auto path = local_file_path_or_refusal(request_path(request), grants_);
    if (auto* refused = std::get_if<SchemeAnswer>(&path)) {
      finish_with_answer(request, std::move(*refused));
      return;
    }
    // Opening can block (a FIFO, a slow or hung mount): a worker thread
    // opens, the event loop answers.
    auto* job = new OpenJob{this, GRef<WebKitURISchemeRequest>::retain(request), std::get<std::string>(path), {}};
    // GTask calls on_opened in the main context in which the task was created, which brings the
    // answer back to the event loop.
    const auto task = GRef<GTask>::adopt(g_task_new(nullptr, nullptr, on_opened, job));
    // The task owns the job, and with it the request reference, so both stay valid through the
    // worker and on_opened.
    g_task_set_task_data(task.get(), job, [](gpointer data) { delete static_cast<OpenJob*>(data); });
    g_task_run_in_thread(task.get(), [](GTask* running, gpointer, gpointer data, GCancellable*) {
      auto& opening = *static_cast<OpenJob*>(data);
      // If opening throws, the fallback takes its place, so the page gets a 500 answer rather than
      // a request that never finishes.
      opening.opened = guarded("opening a local file", [&] { return open_regular_file(opening.path); },
                               OpenedFile::failed(500, "the file could not be opened"));
      // Only signals completion. The outcome, failure included, travels in job.opened, and
      // on_opened does not look at this value.
      g_task_return_boolean(running, TRUE);
    });
  }

 private:
  struct OpenJob {
    // A plain pointer that does not keep the handler alive: the handler has to exist until
    // on_opened has run.
    LocalFiles* self;
    GRef<WebKitURISchemeRequest> request;
    std::string path;
    OpenedFile opened;
  };

  static void on_opened(GObject*, GAsyncResult* result, gpointer) {
    auto& job = *static_cast<OpenJob*>(g_task_get_task_data(G_TASK(result)));
    guarded("answering a local file", [&] {
      WebKitURISchemeRequest* request = job.request.get();
      const auto if_match = request_header(request, "If-Match");
      const auto range = request_header(request, "Range");
      finish_with_answer(request, local_file_answer(std::move(job.opened), job.path, if_match, range, job.self->held_));
    });
  }

  const PathGrants& grants_;
  HeldVersions& held_;
};

}  // namespace

void register_scheme(WebKitWebContext* context, std::string_view scheme, std::unique_ptr<SchemeHandler> handler) {
  // A string_view need not end in a null character, which the C functions below require.
  const std::string name(scheme);
  // The pointer is handed over as SchemeHandler*, the type both callbacks cast back to; the
  // virtual destructor then frees the concrete handler.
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
