/*
 * Checks bytes against UTF-8 and renders arbitrary bytes as valid text. The validator walks one
 * sequence at a time and stops at the first fault; the escaper calls it again on what is left
 * after each fault, until the rest is valid or used up.
 */
#include "host/core/utf8.h"

#include <algorithm>

namespace velira {

std::string Utf8Error::message() const {
  if (!error_len) return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
  return "invalid utf-8 sequence of " + std::to_string(*error_len) + " bytes from index " +
         std::to_string(valid_up_to);
}

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The allowed range of the second byte, which rules out overlong forms,
// surrogates and code points above U+10FFFF.
bool second_byte_ok(unsigned char first, unsigned char second) {
  if (first == 0xE0) return second >= 0xA0 && second <= 0xBF;
  if (first == 0xED) return second >= 0x80 && second <= 0x9F;
  if (first == 0xF0) return second >= 0x90 && second <= 0xBF;
  if (first == 0xF4) return second >= 0x80 && second <= 0x8F;
  return is_continuation(second);
}

// Zero marks a byte that cannot start a sequence: a continuation byte, C0, C1, or F5 and above.
std::size_t sequence_width(unsigned char first) {
  if (first < 0x80) return 1;
  if (first >= 0xC2 && first <= 0xDF) return 2;
  if (first >= 0xE0 && first <= 0xEF) return 3;
  if (first >= 0xF0 && first <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::optional<Utf8Error> validate_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t index = 0;
  while (index < size) {
    const unsigned char first = bytes[index];
    const std::size_t width = sequence_width(first);
    if (width == 1) {
      ++index;
      continue;
    }
    if (width == 0) return Utf8Error{index, 1};
    for (std::size_t k = 1; k < width; ++k) {
      // All bytes present so far fit, so more input could still complete the sequence; hence no
      // length.
      if (index + k >= size) return Utf8Error{index, std::nullopt};
      const unsigned char byte = bytes[index + k];
      const bool ok = k == 1 ? second_byte_ok(first, byte) : is_continuation(byte);
      // The fault covers the k bytes before the mismatch, not the mismatching byte, which may
      // start a sequence itself: 61 E2 82 41 gives index 1, length 2.
      if (!ok) return Utf8Error{index, k};
    }
    index += width;
  }
  return std::nullopt;
}

std::string escape_invalid_utf8(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    // Offsets count from the start of the shortened view, not of the original input.
    const auto error = validate_utf8(bytes);
    const std::size_t valid = error ? error->valid_up_to : bytes.size();
    text.append(bytes.substr(0, valid));
    bytes.remove_prefix(valid);
    if (!error) break;
    // Without a length the cut-off sequence runs to the end, so the whole remainder is escaped.
    const std::size_t bad = std::min(error->error_len.value_or(bytes.size()), bytes.size());
    for (std::size_t i = 0; i < bad; ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      text += "\\x";
      text += kHex[byte >> 4];
      text += kHex[byte & 0xF];
    }
    bytes.remove_prefix(bad);
  }
  return text;
}

}  // namespace velira
