/*
 * Converts strictly in both directions with two system calls each: the first measures, the second
 * fills a string of exactly that size.
 */
#include "host/core/wide_text_windows.h"

#include <windows.h>

#include <climits>

namespace velira {

std::optional<std::wstring> wide_from_utf8(std::string_view text) {
  // The API rejects a zero length, so without this an empty text would look invalid.
  if (text.empty()) return std::wstring();
  // The API takes the length as an int; a larger size would not survive the cast below.
  if (text.size() > INT_MAX) return std::nullopt;
  const int length = static_cast<int>(text.size());
  const int needed = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (needed <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), needed) != needed) {
    return std::nullopt;
  }
  return wide;
}

std::optional<std::string> utf8_from_wide(std::wstring_view text) {
  if (text.empty()) return std::string();
  if (text.size() > INT_MAX) return std::nullopt;
  const int length = static_cast<int>(text.size());
  // With an explicit length no terminator is counted: one unit, U+20AC, needs 3 bytes. CP_UTF8
  // requires the last two arguments to be null.
  const int needed =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::nullopt;
  std::string utf8(static_cast<std::size_t>(needed), '\0');
  if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, utf8.data(), needed, nullptr,
                            nullptr) != needed) {
    return std::nullopt;
  }
  return utf8;
}

}  // namespace velira
