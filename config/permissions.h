#pragma once
// Which bridge operations the pages of which windows may call. Pure data:
// the bridge's route table looks each operation up here; the program's own
// host commands are not in it.

#include <string_view>
#include <vector>

namespace velira::config {

struct Grant {
  bool local_only = true;                      // only pages served by the app scheme
  std::vector<std::string_view> window_globs;  // glob patterns over window labels
};

// The grants of an operation; empty when it is not allowed at all.
const std::vector<Grant>& grants_for(std::string_view operation);

// Every operation that has a grant, in name order.
std::vector<std::string_view> allowed_operations();

// True when a page of the window `label`, served by the app scheme or not
// (`from_app_page`), may call `operation`.
bool operation_allowed(std::string_view operation, std::string_view label, bool from_app_page);

}  // namespace velira::config
