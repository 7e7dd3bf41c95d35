#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velira {

// Where and how a byte string fails to be UTF-8.
struct Utf8Error {
  std::size_t valid_up_to = 0;           // bytes before the fault
  std::optional<std::size_t> error_len;  // 1-3; absent when the text ends mid-sequence

  // "incomplete utf-8 byte sequence from index N" or
  // "invalid utf-8 sequence of K bytes from index N".
  std::string message() const;
};

std::optional<Utf8Error> validate_utf8(std::string_view bytes);
inline bool is_utf8(std::string_view bytes) { return !validate_utf8(bytes); }

// `bytes` as UTF-8 text fit for JSON: every byte that is not part of a valid
// sequence becomes the four characters "\\xHH".
std::string escape_invalid_utf8(std::string_view bytes);

}  // namespace velira
