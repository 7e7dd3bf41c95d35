#pragma once
// The answer HTTP gives a Range request header for a resource of known size.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velira {

struct RangeAnswer {
  enum class Kind {
    Full,           // 200: no usable Range header (absent, another unit, malformed, several ranges)
    Partial,        // 206 with Content-Range
    Unsatisfiable,  // 416 with "Content-Range: bytes */size"
  };
  Kind kind = Kind::Full;
  std::uint64_t first = 0;  // inclusive byte offsets, for Full and Partial
  std::uint64_t last = 0;

  std::uint64_t length() const { return kind == Kind::Unsatisfiable ? 0 : last - first + 1; }
  int status() const;
  // The Content-Range value, or empty for a full answer.
  std::string content_range(std::uint64_t size) const;
};

RangeAnswer answer_range(std::optional<std::string_view> header, std::uint64_t size);

// Whether an If-Match header value ("*", or a comma-separated list of entity
// tags, compared strongly) lets a request for the version `validator` go on.
bool validator_matches(std::string_view if_match, std::string_view validator);

}  // namespace velira
