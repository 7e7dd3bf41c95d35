/*
 * Decides which bytes of a resource a Range header gets, and whether an If-Match header admits a
 * version. answer_range() takes the header apart from the unit down to the two positions. What it
 * cannot read falls back to the whole resource, and only a readable range with no byte to send is
 * unsatisfiable. The resulting RangeAnswer then words itself as a status and a Content-Range
 * value.
 */
#include "host/core/http_range.h"

#include <charconv>
#include <limits>

namespace velira {

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Digits only; a value too large for 64 bits saturates, which the callers
// treat as "past the end".
std::optional<std::uint64_t> parse_position(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // On overflow from_chars leaves `value` at 0, which would read as the first byte, so the maximum
  // is returned instead.
  if (error == std::errc::result_out_of_range) return std::numeric_limits<std::uint64_t>::max();
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

RangeAnswer full(std::uint64_t size) {
  return {RangeAnswer::Kind::Full, 0, size == 0 ? 0 : size - 1};
}

}  // namespace

int RangeAnswer::status() const {
  switch (kind) {
    case Kind::Partial: return 206;
    case Kind::Unsatisfiable: return 416;
    case Kind::Full: break;
  }
  return 200;
}

std::string RangeAnswer::content_range(std::uint64_t size) const {
  switch (kind) {
    case Kind::Partial:
      return "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size);
    case Kind::Unsatisfiable: return "bytes */" + std::to_string(size);
    case Kind::Full: break;
  }
  return {};
}

RangeAnswer answer_range(std::optional<std::string_view> header, std::uint64_t size) {
  if (!header) return full(size);
  std::string_view value = trim(*header);
  const auto equals = value.find('=');
  // Spaces around the unit and its letter case do not matter: "Bytes = 0-9" is read like
  // "bytes=0-9".
  if (equals == std::string_view::npos || !equals_ignoring_case(trim(value.substr(0, equals)), "bytes")) {
    return full(size);
  }
  const std::string_view range_set = trim(value.substr(equals + 1));
  // Several ranges would need a multipart answer; HTTP lets a server send the
  // whole resource instead.
  if (range_set.find(',') != std::string_view::npos) return full(size);
  // Splits at the first dash. A second one lands in the last position, which then fails to parse,
  // so "1-2-3" gets the full resource.
  const auto dash = range_set.find('-');
  if (dash == std::string_view::npos) return full(size);
  const std::string_view first_text = trim(range_set.substr(0, dash));
  const std::string_view last_text = trim(range_set.substr(dash + 1));

  const RangeAnswer unsatisfiable{RangeAnswer::Kind::Unsatisfiable, 0, 0};
  if (first_text.empty()) {  // "-N": the last N bytes
    const auto suffix = parse_position(last_text);
    if (!suffix) return full(size);
    // Asking for zero bytes, or for the end of an empty resource, leaves nothing to send.
    // Returning here also keeps `size - 1` below from wrapping.
    if (*suffix == 0 || size == 0) return unsatisfiable;
    // With 1000 bytes, "-200" gives 800 to 999; "-5000" is cut to 0 to 999 and still counts as
    // partial.
    return {RangeAnswer::Kind::Partial, *suffix >= size ? 0 : size - *suffix, size - 1};
  }
  const auto first = parse_position(first_text);
  if (!first) return full(size);
  // Stays at the maximum for an open range such as "500-", and is cut to the last byte at the end.
  std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
  if (!last_text.empty()) {
    const auto parsed = parse_position(last_text);
    // A reversed range such as "9-5" counts as malformed, not as unsatisfiable, whatever the size.
    if (!parsed || *parsed < *first) return full(size);
    last = *parsed;
  }
  // Catches an empty resource too, since no position is below 0, so `size - 1` cannot wrap. With
  // 1000 bytes, "900-5000" gives 900 to 999.
  if (*first >= size) return unsatisfiable;
  return {RangeAnswer::Kind::Partial, *first, std::min(last, size - 1)};
}

bool validator_matches(std::string_view if_match, std::string_view validator) {
  const auto trim = [](std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
  };
  while (true) {
    const auto comma = if_match.find(',');
    // Without a comma, `substr` takes the whole rest, so the last tag is compared before the loop
    // ends.
    const auto tag = trim(if_match.substr(0, comma));
    // A weak tag never matches strongly.
    if (tag == "*" || (!tag.empty() && !tag.starts_with("W/") && tag == validator)) return true;
    if (comma == std::string_view::npos) return false;
    if_match.remove_prefix(comma + 1);
  }
}

}  // namespace velira
