#include "config/permissions.h"

#include <map>
#include <string>

namespace velira::config {

namespace {

const Grant kBothWindows{true, {"about", "main"}};
const Grant kMainWindow{true, {"main"}};

// Operations as the bridge sends them: "<area>.<operation>". The
// program's own host commands (pending_files, save_pdf, show_about) have no
// entry: every window of the application may call them. The bridge offers a few more operations (window
// show, hide, close request, resize, move, minimise, focus; opening a file
// path): having no grant, they are refused.
const std::map<std::string_view, std::vector<Grant>, std::less<>>& table() {
  static const std::map<std::string_view, std::vector<Grant>, std::less<>> operations{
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
      {"file.identities", {kBothWindows}},
      {"file.same", {kBothWindows}},
      // Web and e-mail addresses only (host/core/outside_links.h).
      {"opener.open_url", {kBothWindows}},
      // What the viewer needs back after its web process died.
      {"recovery.keep", {kMainWindow}},
      {"recovery.restore", {kMainWindow}},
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

namespace {

// A window-label glob: "*" any run of characters, "?" any one, everything
// else itself.
bool glob_matches(std::string_view glob, std::string_view text) {
  std::size_t g = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (g < glob.size() && (glob[g] == '?' || glob[g] == text[t])) {
      ++g;
      ++t;
    } else if (g < glob.size() && glob[g] == '*') {
      star = g++;
      resume = t;
    } else if (star != std::string_view::npos) {
      g = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (g < glob.size() && glob[g] == '*') ++g;
  return g == glob.size();
}

}  // namespace

bool operation_allowed(std::string_view operation, std::string_view label, bool from_app_page) {
  for (const auto& grant : grants_for(operation)) {
    if (grant.local_only && !from_app_page) continue;
    for (auto glob : grant.window_globs) {
      if (glob_matches(glob, label)) return true;
    }
  }
  return false;
}

}  // namespace velira::config
