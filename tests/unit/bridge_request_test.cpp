/*
 * Checks the pieces that turn a raw bridge request into something a route can use: the target
 * named by the path, the JSON text of answers, the path carried in a header, and the body size
 * limit. The limit is tested in three places: the declared length, a body read whole by
 * `read_limited`, and a body passed on piece by piece through `limit_reader`. `counted_body`
 * stands at the source end, so the tests can tell how much was really pulled.
 */
#include "host/core/bridge_request.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "host/core/local_files.h"

namespace velira {
namespace {

// The path is percent-decoded before it is split: `/op%2Fevent.emit` has no second slash until
// then. A name may be empty or hold invalid UTF-8 and still be a target, but the slash after the
// prefix is required, so `/op` alone is none.
TEST(BridgeTarget, NamesACommandOrAnOperation) {
  const struct {
    const char* path;
    bool found;
    Access access;
    std::string name;
  } cases[] = {
      {"/command/save_pdf", true, Access::AppWindows, "save_pdf"},
      {"/op/dialog.message", true, Access::Granted, "dialog.message"},
      {"/op%2Fevent.emit", true, Access::Granted, "event.emit"},
      {"/op/%FF%FE", true, Access::Granted, "\xFF\xFE"},
      {"/command/", true, Access::AppWindows, ""},
      {"/op", false, Access::AppWindows, ""},
      {"/other/x", false, Access::AppWindows, ""},
      {"", false, Access::AppWindows, ""},
  };
  for (const auto& c : cases) {
    const auto target = bridge_target(c.path);
    ASSERT_EQ(target.has_value(), c.found) << c.path;
    if (!target) continue;
    EXPECT_EQ(target->access, c.access) << c.path;
    EXPECT_EQ(target->name, c.name) << c.path;
  }
}

// The two bodies treat a bad byte differently. A rejection spells it out as `\xFF`, whose
// backslash JSON then doubles; a resolved value gets U+FFFD, the bytes EF BF BD, in its place.
TEST(BridgeBodies, AreJsonWhateverTheBytes) {
  EXPECT_EQ(rejected_body("command \xFF not found"), "\"command \\\\xFF not found\"");
  EXPECT_EQ(resolved_body(nlohmann::json{{"a", "\xC3"}}), "{\"a\":\"\xEF\xBF\xBD\"}");
  EXPECT_EQ(resolved_body(nullptr), "null");
}

// Non-ASCII text is accepted only when percent-encoded; the same é as raw bytes is refused. The
// index in the errors counts decoded bytes: `/tmp/` fills 0 to 4, so the bad byte is at 5. E2 82
// begins a three-byte sequence, hence "incomplete" rather than "invalid".
TEST(PathFromHeader, DecodesUtf8AndRefusesTheRest) {
  const struct {
    const char* header;
    const char* path;  // nullptr: refused with `error`
    const char* error;
  } cases[] = {
      {"%2Ftmp%2Fa%20b.pdf", "/tmp/a b.pdf", ""},
      {"/tmp/%C3%A9.pdf", "/tmp/\xC3\xA9.pdf", ""},
      {"", "", ""},
      {"/tmp/\xC3\xA9.pdf", nullptr, "failed to convert header to a str"},
      {"/tmp/a\x01", nullptr, "failed to convert header to a str"},
      {"/tmp/%FF", nullptr, "invalid utf-8 sequence of 1 bytes from index 5"},
      {"/tmp/%E2%82", nullptr, "incomplete utf-8 byte sequence from index 5"},
  };
  for (const auto& c : cases) {
    const auto path = path_from_header(c.header);
    if (c.path) {
      ASSERT_TRUE(path) << c.header;
      EXPECT_EQ(*path, c.path);
    } else {
      ASSERT_FALSE(path) << c.header;
      EXPECT_EQ(path.error().message, c.error);
    }
  }
}

// A body of `total` bytes that counts what was pulled from it.
BodyReader counted_body(std::size_t total, std::size_t& pulled) {
  // `pulled` is also the read position, so it must be 0 before each new body and must outlive the
  // reader. With a stale value above `total` the subtraction would wrap.
  return [total, &pulled](void* buffer, std::size_t size) -> std::optional<std::size_t> {
    const std::size_t n = std::min(size, total - pulled);
    std::memset(buffer, '7', n);
    pulled += n;
    return n;
  };
}

// The limit itself is allowed: 16 MB is 16 * 1024 * 1024 = 16777216, and one more byte is refused.
// A number too large to hold counts as too large, while text that is not a number passes this
// check.
TEST(BridgeBodies, AreRefusedFromTheirDeclaredLengthBeforeAnyIsRead) {
  const auto refused = body_too_large_text();
  EXPECT_EQ(refused, "the request body is larger than 16 MB, the most one call may send");
  const struct {
    std::optional<std::string_view> declared;
    bool refused;
  } cases[] = {
      {std::nullopt, false},
      {"0", false},
      {"16777216", false},
      {"16777217", true},
      {"268435456", true},
      {"99999999999999999999999999", true},  // more than any count holds
      {"12 bytes", false},                   // not a length: the streamed length decides
      {"", false},
  };
  for (const auto& c : cases) {
    const auto checked = check_declared_length(c.declared);
    EXPECT_EQ(!checked, c.refused) << c.declared.value_or("(none)");
    if (!checked) {
      EXPECT_EQ(checked.error().status, kBodyTooLargeStatus);
    }
  }
}

TEST(BridgeBodies, AreReadUpToTheLimitAndNoFurther) {
  // 256 MB sent: reading stops one byte past the limit, and nothing is kept.
  std::size_t pulled = 0;
  auto huge = read_limited(counted_body(256u << 20, pulled));
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().status, kBodyTooLargeStatus);
  EXPECT_EQ(huge.error().message, body_too_large_text());
  // The one extra byte is what tells a body that exactly fills the limit, as in the next case,
  // from a longer one.
  EXPECT_EQ(pulled, kMaxBodyBytes + 1);

  pulled = 0;
  const auto fits = read_limited(counted_body(kMaxBodyBytes, pulled));
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->size(), kMaxBodyBytes);

  const auto fails = read_limited([](void*, std::size_t) -> std::optional<std::size_t> { return std::nullopt; });
  ASSERT_FALSE(fails);
  EXPECT_EQ(fails.error().status, 400);
  EXPECT_EQ(fails.error().message, "the request body could not be read");

  // A streamed body passes through until it goes past the limit.
  pulled = 0;
  const auto exceeded = std::make_shared<bool>(false);
  // With a limit of 64, the first read takes 40 bytes and leaves room for 24. The second asks for
  // 40 of the remaining 60, which goes past the limit, so it fails and sets the flag. At most 40 +
  // 25 = 65 bytes may have left the source.
  const auto limited = limit_reader(counted_body(100, pulled), exceeded, 64);
  std::vector<unsigned char> buffer(1000);
  EXPECT_EQ(limited(buffer.data(), 40), 40u);
  EXPECT_EQ(limited(buffer.data(), 40), std::nullopt);
  EXPECT_TRUE(*exceeded);
  EXPECT_LE(pulled, 65u);

  // No limit at all (the largest size): everything passes, nothing wraps.
  pulled = 0;
  // SIZE_MAX + 1 would wrap to 0, so a limiter that simply allowed one byte past the limit would
  // let nothing through. `exceeded` is still true from the reader above and says nothing about
  // this one.
  const auto unlimited = limit_reader(counted_body(100, pulled), exceeded, SIZE_MAX);
  EXPECT_EQ(unlimited(buffer.data(), 1000), 100u);
  EXPECT_EQ(unlimited(buffer.data(), 1000), 0u);
}

}  // namespace
}  // namespace velira
