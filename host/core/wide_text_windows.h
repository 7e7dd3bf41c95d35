#pragma once
// UTF-8, the text form of the core, to and from UTF-16, the form of the
// Windows API.

#include <optional>
#include <string>
#include <string_view>

namespace velira {

// Nothing when `text` is not valid UTF-8.
std::optional<std::wstring> wide_from_utf8(std::string_view text);
// Nothing when `text` is not valid UTF-16 (an unpaired surrogate, which
// Windows file names may hold).
std::optional<std::string> utf8_from_wide(std::wstring_view text);

}  // namespace velira
