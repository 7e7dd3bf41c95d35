/*
 * Joins directives with semicolons and their sources with spaces, giving text such as "default-src
 * 'self'; img-src 'self' data:".
 */
#include "host/core/content_security_policy.h"

namespace velira {

std::string policy_header(const std::vector<config::PolicyDirective>& directives,
                          const std::vector<std::string>& script_hashes) {
  std::string header;
  for (const auto& directive : directives) {
    if (!header.empty()) header += "; ";
    header += directive.name;
    for (const auto& source : directive.sources) header += " " + source;
    // The hashes are written only as part of a configured script-src directive.
    if (directive.name == "script-src") {
      for (const auto& hash : script_hashes) header += " " + hash;
    }
  }
  return header;
}

}  // namespace velira
