#include "config/permissions.h"

#include <fnmatch.h>

#include <map>
#include <string>

namespace velira::config {

namespace {

const Grant kBothWindows{true, {"about", "main"}};

// Operation names as the bridge sends them: "<area>.<operation>".
const std::map<std::string_view, std::vector<Grant>, std::less<>>& table() {
  static const std::map<std::string_view, std::vector<Grant>, std::less<>> operations{
      {"app.version", {kBothWindows}},
      {"event.listen", {kBothWindows}},
      {"event.unlisten", {kBothWindows}},
  };
  return operations;
}

}  // namespace

const std::vector<Grant>& grants_for(std::string_view operation) {
  static const std::vector<Grant> none;
  const auto it = table().find(operation);
  return it == table().end() ? none : it->second;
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

}  // namespace velira::config
