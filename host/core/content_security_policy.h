#pragma once

#include <string>
#include <vector>

#include "config/app_config.h"

namespace velira {

// The Content-Security-Policy header value for a served page: the
// configured directives, with `script_hashes` added to script-src after its
// configured sources.
std::string policy_header(const std::vector<config::PolicyDirective>& directives,
                          const std::vector<std::string>& script_hashes);

}  // namespace velira
