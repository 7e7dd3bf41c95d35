/*
 * Turns a URL path into a route target, writes reply bodies as JSON text and holds request bodies
 * to a byte limit. The limit works in two stages: check_declared_length judges the header alone,
 * while read_limited and limit_reader count the bytes that really arrive, so a missing or wrong
 * header does not lift it.
 */
#include "host/core/bridge_request.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "host/core/percent_encoding.h"
#include "host/core/utf8.h"

namespace velira {

std::optional<BridgeTarget> bridge_target(std::string_view url_path) {
  static constexpr std::string_view kCommandPrefix = "/command/";
  static constexpr std::string_view kOperationPrefix = "/op/";
  // Decoding comes before the prefix test, so an encoded slash counts too: "/op%2Fa.b" gives
  // Granted and "a.b". The name may come out empty.
  std::string path = percent_decode(url_path);
  if (path.starts_with(kCommandPrefix)) return BridgeTarget{Access::AppWindows, path.substr(kCommandPrefix.size())};
  if (path.starts_with(kOperationPrefix)) return BridgeTarget{Access::Granted, path.substr(kOperationPrefix.size())};
  return std::nullopt;
}

std::string resolved_body(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// dump() throws on invalid UTF-8 by default, so the escaping has to come first.
std::string rejected_body(const std::string& error) { return nlohmann::json(escape_invalid_utf8(error)).dump(); }

std::string body_too_large_text(std::size_t limit) {
  const bool whole_megabytes = limit >= (1u << 20) && limit % (1u << 20) == 0;
  const auto amount = whole_megabytes ? std::to_string(limit >> 20) + " MB" : std::to_string(limit) + " bytes";
  return "the request body is larger than " + amount + ", the most one call may send";
}

Status check_declared_length(std::optional<std::string_view> content_length, std::size_t limit) {
  if (!content_length) return {};
  const auto text = *content_length;
  std::uint64_t length = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), length);
  const Error too_large{body_too_large_text(limit), kBodyTooLargeStatus};
  // Digits too many to count are too many bytes; another text is not a length.
  if (failed == std::errc::result_out_of_range) return too_large;
  // Text such as "12abc" or "-1" passes as if no length had been declared.
  if (failed != std::errc() || end != text.data() + text.size() || length <= limit) return {};
  return too_large;
}

Result<std::vector<unsigned char>> read_limited(const BodyReader& read, std::size_t limit) {
  std::vector<unsigned char> bytes;
  if (!read) return bytes;
  constexpr std::size_t kPiece = 1 << 20;
  for (;;) {
    // With a 16 MB limit, sixteen full pieces leave `want` at 1: one more byte means too large,
    // zero bytes mean the body fits exactly.
    const std::size_t used = bytes.size();
    // One byte past the limit tells a body that fits from one that does not.
    const std::size_t want = std::min(kPiece, limit + 1 - used);
    bytes.resize(used + want);
    const auto got = read(bytes.data() + used, want);
    bytes.resize(used + got.value_or(0));
    if (!got) return Error{"the request body could not be read", 400};
    if (bytes.size() > limit) return Error{body_too_large_text(limit), kBodyTooLargeStatus};
    if (*got == 0) return bytes;
  }
}

BodyReader limit_reader(BodyReader read, std::shared_ptr<bool> exceeded, std::size_t limit) {
  return [read = std::move(read), exceeded = std::move(exceeded), limit,
          seen = std::size_t{0}](void* buffer, std::size_t size) mutable -> std::optional<std::size_t> {
    if (!read) return 0;
    // One byte past the limit is enough to know it is exceeded.
    const std::size_t room = limit - std::min(seen, limit);
    // With limit 10 and 8 bytes seen, room is 2: a request for 5 is cut to 3, and a third byte
    // brings `seen` to 11. `seen` never goes down, so later calls fail as well.
    const auto got = read(buffer, room < size ? room + 1 : size);
    if (got) seen += *got;
    if (seen > limit) {
      *exceeded = true;
      return std::nullopt;
    }
    return got;
  };
}

}  // namespace velira
