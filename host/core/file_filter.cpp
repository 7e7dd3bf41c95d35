/*
 * Turns file-name extensions into two pattern forms: a glob for one extension with both letter
 * cases spelled out, and a semicolon-joined list for several. Both drop one leading dot and give
 * nothing for an empty extension.
 */
#include "host/core/file_filter.h"

namespace velira {

std::string extension_pattern(std::string_view extension) {
  if (extension.starts_with('.')) extension.remove_prefix(1);
  if (extension.empty()) return {};
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (const char c : extension) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    if (lower || upper) {
      const char other = static_cast<char>(lower ? c - 'a' + 'A' : c - 'A' + 'a');
      pattern += '[';
      // The lower-case letter comes first whichever case was given, so "pdf" and "PDF" give the
      // same pattern.
      pattern += lower ? c : other;
      pattern += lower ? other : c;
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == '\\') {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

std::string extension_patterns(const std::vector<std::string>& extensions) {
  std::string patterns;
  for (std::string_view extension : extensions) {
    if (extension.starts_with('.')) extension.remove_prefix(1);
    // A ";" inside an extension would split its pattern in two.
    if (extension.empty() || extension.find(';') != std::string_view::npos) continue;
    if (!patterns.empty()) patterns += ';';
    patterns += extension == "*" ? "*" : "*." + std::string(extension);
  }
  return patterns;
}

}  // namespace velira
