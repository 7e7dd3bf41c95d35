#pragma once
// File-name patterns for the native file dialogs' filters.

#include <string>
#include <string_view>
#include <vector>

namespace velira {

// The glob pattern that matches names ending in "." + `extension` without
// regard to the case of ASCII letters ("pdf" -> "*.[pP][dD][fF]"). "*"
// matches every name; a leading dot is dropped; glob characters in the
// extension match themselves. Empty when there is nothing to match.
std::string extension_pattern(std::string_view extension);

// The pattern list Windows' file dialogs take ("*.pdf;*.png"): they match
// without regard to case themselves. "*" matches every name; a leading dot
// is dropped; an extension holding ";" (the list's separator) is left out.
std::string extension_patterns(const std::vector<std::string>& extensions);

}  // namespace velira
