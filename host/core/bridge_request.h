#pragma once
// What the bridge reads from a call's URL and writes back: the route a
// path names, and the JSON bodies of its answers.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/commands.h"
#include "host/core/result.h"

namespace velira {

// "/command/<name>" (a host command) or "/op/<area>.<name>" (an
// operation), percent-encoded; nothing for any other path.
std::optional<BridgeTarget> bridge_target(std::string_view url_path);

// A resolved call's body. Text that is not UTF-8 is replaced, never thrown over.
std::string resolved_body(const nlohmann::json& value);
// A refusal's body: the text as a JSON string, bytes that are not UTF-8
// (a name percent-decoded from the URL) escaped.
std::string rejected_body(const std::string& error);

// The most one request may carry. The web process hands a body over whole,
// so a larger one would sit in the host's memory before anything could
// refuse it; saves of larger files come in parts.
inline constexpr std::size_t kMaxBodyBytes = 16u << 20;
// The status of a body refused for its size.
inline constexpr int kBodyTooLargeStatus = 413;

// What the page hears when a body is over `limit`.
std::string body_too_large_text(std::size_t limit = kMaxBodyBytes);

// Refuses a declared length (Content-Length) over `limit` (413); none, or
// one that fits, passes.
Status check_declared_length(std::optional<std::string_view> content_length, std::size_t limit = kMaxBodyBytes);

// A body read whole, up to `limit` bytes: the bytes, or why not (413 with
// body_too_large_text once more came, 400 when reading failed). Reading
// stops at the first byte past the limit.
Result<std::vector<unsigned char>> read_limited(const BodyReader& read, std::size_t limit = kMaxBodyBytes);

// `read` that fails once more than `limit` bytes came through it, and sets
// `*exceeded` then.
BodyReader limit_reader(BodyReader read, std::shared_ptr<bool> exceeded, std::size_t limit = kMaxBodyBytes);

}  // namespace velira
