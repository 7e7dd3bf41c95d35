#pragma once
// The URL schemes the web views load from: each a small handler object that
// owns what it serves from, behind one shared guard step.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

#include "host/core/bundle.h"
#include "host/core/local_files.h"
#include "host/core/scheme_answers.h"

namespace velira {

class SchemeHandler {
 public:
  virtual ~SchemeHandler() = default;

  // How the scheme meets the guard every scheme shares (the core's rules).
  virtual SchemeRules rules() const = 0;
  // Runs once the guard let the request through.
  virtual void serve(WebKitURISchemeRequest* request) = 0;
};

// Registers `handler` for `scheme` as secure and CORS-enabled; the context
// owns it from then on.
void register_scheme(WebKitWebContext* context, std::string_view scheme, std::unique_ptr<SchemeHandler> handler);

// The app scheme: the asset bundle, pages with their security policy.
std::unique_ptr<SchemeHandler> app_assets_scheme(const Bundle& bundle);
// The local-file scheme behind hostBridge.fileUrl: granted paths only,
// opened off the event loop, byte ranges read with pread.
std::unique_ptr<SchemeHandler> local_files_scheme(const PathGrants& grants, HeldVersions& held);

}  // namespace velira
