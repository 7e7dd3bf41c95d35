#include "config/permissions.h"

#include <fnmatch.h>

#include <map>
#include <string>

namespace velira::config {

namespace {

const Grant kBothWindows{true, {"about", "main"}};

// Host commands by name, operations as the bridge sends them:
// "<area>.<operation>". The bridge offers a few more operations (window
// show, hide, close request, resize, move, minimise, focus; opening a file
// path): having no grant, they are refused.
const std::map<std::string_view, std::vector<Grant>, std::less<>>& table() {
  static const std::map<std::string_view, std::vector<Grant>, std::less<>> operations{
      {"pending_files", {kBothWindows}},
      {"save_pdf", {kBothWindows}},
      {"show_about", {kBothWindows}},
      // Offered only under --automation, for tests that open fixture files.
      {"test.grant_paths", {kBothWindows}},
      {"app.version", {kBothWindows}},
      {"event.listen", {kBothWindows}},
      {"event.unlisten", {kBothWindows}},
      {"event.emit", {kBothWindows}},
      {"window.set_title", {kBothWindows}},
      {"window.destroy", {kBothWindows}},
      // The message operation also carries the confirm form.
      {"dialog.message", {kBothWindows}},
      {"dialog.open", {kBothWindows}},
      {"dialog.save", {kBothWindows}},
      {"file.same", {kBothWindows}},
      // Within the URL scope below.
      {"opener.open_url", {kBothWindows}},
  };
  return operations;
}

}  // namespace

const std::vector<Grant>& grants_for(std::string_view operation) {
  static const std::vector<Grant> none;
  const auto it = table().find(operation);
  return it == table().end() ? none : it->second;
}

std::vector<std::string_view> allowed_operations() {
  std::vector<std::string_view> names;
  for (const auto& [name, grants] : table()) names.push_back(name);
  return names;
}

bool operation_allowed(std::string_view operation, std::string_view label, bool from_app_page) {
  const std::string label_text(label);
  for (const auto& grant : grants_for(operation)) {
    if (grant.local_only && !from_app_page) continue;
    for (auto glob : grant.window_globs) {
      if (fnmatch(std::string(glob).c_str(), label_text.c_str(), 0) == 0) return true;
    }
  }
  return false;
}

bool url_in_opener_scope(std::string_view url) {
  // "https://" in any letter case, then a host.
  static constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    const char c = url[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != kScheme[i]) return false;
  }
  const char first = url[kScheme.size()];
  if (first == '/' || first == '?' || first == '#') return false;
  // A browser would be handed something other than one address.
  for (const char c : url) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  }
  return true;
}

}  // namespace velira::config
