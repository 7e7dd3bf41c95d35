/*
 * Builds the app's URLs and holds the settings of its two windows, the content security policy and
 * the local-file scope. Each table is a function-local static, built on the first call and then
 * handed out by reference, so callers share one constant copy.
 */
#include "config/app_config.h"

namespace velira::config {

std::string app_origin() { return std::string(kAppScheme) + "://" + std::string(kSchemeHost); }

std::string app_url(std::string_view asset_key) { return app_origin() + std::string(asset_key); }

const WindowSettings& main_window() {
  static const WindowSettings settings{
      .label = "main",
      .page_key = "/web/viewer.html",
      .title = std::string(kProductName),
      .width = 1100,
      .height = 800,
      .resizable = true,
      .created_at_start = true,
  };
  return settings;
}

const WindowSettings& about_window() {
  static const WindowSettings settings{
      .label = "about",
      .page_key = "/about.html",
      .title = "About Velira PDF",
      .width = 500,
      .height = 720,
      .resizable = false,
      .created_at_start = false,
  };
  return settings;
}

const std::vector<PolicyDirective>& content_security_policy() {
  static const std::vector<PolicyDirective> policy = [] {
    const std::string command_scheme = std::string(kCommandScheme) + ":";
    const std::string file_scheme = std::string(kLocalFileScheme) + ":";
    // A directive listed here replaces default-src for its kind instead of adding to it, hence the
    // repeated 'self'; media-src, without it, admits blob: URLs only.
    return std::vector<PolicyDirective>{
        {"connect-src", {"'self'", command_scheme, "blob:", "data:", file_scheme}},
        {"default-src", {"'self'"}},
        {"font-src", {"'self'", "data:"}},
        {"img-src", {"'self'", "blob:", "data:", file_scheme}},
        {"media-src", {"blob:"}},
        {"script-src", {"'self'", "'wasm-unsafe-eval'"}},
        {"style-src", {"'self'", "'unsafe-inline'"}},
        {"worker-src", {"'self'", "blob:"}},
    };
  }();
  return policy;
}

const std::vector<std::string>& local_file_scope() {
  static const std::vector<std::string> scope{"**"};
  return scope;
}

}  // namespace velira::config
