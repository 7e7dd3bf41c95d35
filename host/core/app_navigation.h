#pragma once
// Where a web view of ours may go: pages of the app scheme, and the empty
// documents a frame starts with (they inherit their parent's origin).
// Everything else is refused; outside links go through the URL opener.

#include <string>
#include <string_view>

#include "config/app_config.h"

namespace velira {

inline bool stays_on_app(std::string_view uri) {
  static const std::string prefix = config::app_origin() + "/";
  return uri.starts_with(prefix) || uri == "about:blank" || uri == "about:srcdoc";
}

}  // namespace velira
