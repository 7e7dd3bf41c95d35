#include "config/app_config.h"

#include <stdexcept>

namespace velira::config {

std::string app_origin() { return std::string(kAppScheme) + "://" + std::string(kSchemeHost); }

std::string app_url(std::string_view asset_key) { return app_origin() + std::string(asset_key); }

std::string http_form(std::string_view scheme) {
  return "http://" + std::string(scheme) + "." + std::string(kSchemeHost);
}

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
    return std::vector<PolicyDirective>{
        {"connect-src",
         {"'self'", command_scheme, http_form(kCommandScheme), "blob:", "data:", file_scheme,
          http_form(kLocalFileScheme)}},
        {"default-src", {"'self'"}},
        {"font-src", {"'self'", "data:"}},
        {"img-src", {"'self'", "blob:", "data:", file_scheme, http_form(kLocalFileScheme)}},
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

Context create_context() {
  static const Bundle bundle;
  for (const auto* window : {&main_window(), &about_window()}) {
    if (!bundle.contains(window->page_key)) {
      throw std::runtime_error("the asset bundle has no page " + window->page_key + " for the window " +
                               window->label);
    }
  }
  return Context{bundle};
}

}  // namespace velira::config
