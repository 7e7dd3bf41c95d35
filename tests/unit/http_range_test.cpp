/*
 * Checks how a Range header and a resource's size become an answer: the whole resource, a part of
 * it, or a refusal. One table drives the test of kind, positions and `Content-Range` text, while
 * status codes and length have their own. Positions include both ends, so 0 to 1 is two bytes. The
 * last test covers the comparison of an If-Match header with an entity tag.
 */
#include "host/core/http_range.h"

#include <gtest/gtest.h>

namespace velira {
namespace {

using Kind = RangeAnswer::Kind;

// The header and size are the input, the rest is the expected answer. `first` and `last` are not
// compared in unsatisfiable rows, so their zeros there are only fillers.
struct RangeCase {
  const char* header;  // nullptr: no header
  std::uint64_t size;
  Kind kind;
  std::uint64_t first;
  std::uint64_t last;
  const char* content_range;
};

class AnswerRange : public testing::TestWithParam<RangeCase> {};

TEST_P(AnswerRange, FollowsHttp) {
  const auto& c = GetParam();
  const auto answer =
      answer_range(c.header ? std::optional<std::string_view>(c.header) : std::nullopt, c.size);
  EXPECT_EQ(answer.kind, c.kind);
  EXPECT_EQ(answer.content_range(c.size), c.content_range);
  if (c.kind != Kind::Unsatisfiable) {
    EXPECT_EQ(answer.first, c.first);
    EXPECT_EQ(answer.last, c.last);
  }
}

// An end past the last byte is cut to it, but a start at or past the size cannot be met, even when
// its number is too large for 64 bits. A suffix counts back from the end: `-100` of 1000 starts at
// 900, and one larger than the resource takes all of it.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerRange,
    testing::Values(
        RangeCase{nullptr, 1000, Kind::Full, 0, 999, ""},
        RangeCase{"bytes=0-65535", 1'000'000'000, Kind::Partial, 0, 65535, "bytes 0-65535/1000000000"},
        RangeCase{"bytes=10-19", 1000, Kind::Partial, 10, 19, "bytes 10-19/1000"},
        RangeCase{"Bytes = 10-19", 1000, Kind::Partial, 10, 19, "bytes 10-19/1000"},
        RangeCase{"bytes=990-", 1000, Kind::Partial, 990, 999, "bytes 990-999/1000"},
        RangeCase{"bytes=990-5000", 1000, Kind::Partial, 990, 999, "bytes 990-999/1000"},
        RangeCase{"bytes=-100", 1000, Kind::Partial, 900, 999, "bytes 900-999/1000"},
        RangeCase{"bytes=-5000", 1000, Kind::Partial, 0, 999, "bytes 0-999/1000"},
        RangeCase{"bytes=999-999", 1000, Kind::Partial, 999, 999, "bytes 999-999/1000"},
        RangeCase{"bytes=1000-", 1000, Kind::Unsatisfiable, 0, 0, "bytes */1000"},
        RangeCase{"bytes=99999999999999999999999-", 1000, Kind::Unsatisfiable, 0, 0, "bytes */1000"},
        RangeCase{"bytes=-0", 1000, Kind::Unsatisfiable, 0, 0, "bytes */1000"},
        RangeCase{"bytes=0-", 0, Kind::Unsatisfiable, 0, 0, "bytes */0"},
        // Malformed, another unit or several ranges: the whole resource.
        RangeCase{"bytes=20-10", 1000, Kind::Full, 0, 999, ""},
        RangeCase{"bytes=abc", 1000, Kind::Full, 0, 999, ""},
        RangeCase{"bytes=1-2-3", 1000, Kind::Full, 0, 999, ""},
        RangeCase{"bytes=+1-2", 1000, Kind::Full, 0, 999, ""},
        RangeCase{"items=0-10", 1000, Kind::Full, 0, 999, ""},
        RangeCase{"bytes=0-1,5-6", 1000, Kind::Full, 0, 999, ""},
        RangeCase{"", 1000, Kind::Full, 0, 999, ""}));

TEST(AnswerRange, StatusCodes) {
  EXPECT_EQ(answer_range(std::nullopt, 10).status(), 200);
  EXPECT_EQ(answer_range("bytes=0-1", 10).status(), 206);
  // Ten bytes end at position 9, so a start at 10 is already outside.
  EXPECT_EQ(answer_range("bytes=10-", 10).status(), 416);
  EXPECT_EQ(answer_range("bytes=0-1", 10).length(), 2u);
}

// One equal tag in a list is enough, and `*` matches without a comparison. A weak tag fails even
// with the same text, because strong comparison needs both tags to be strong; a tag with missing
// quotes is no tag at all.
TEST(ValidatorMatches, ComparesEntityTagsStrongly) {
  const struct {
    const char* if_match;
    bool matches;
  } cases[] = {
      {R"("1-2-3")", true},          {R"( "9", "1-2-3" )", true}, {"*", true},
      {R"("1-2-4")", false},         {R"(W/"1-2-3")", false},     {"", false},
      {R"("1-2-3)", false},          {"1-2-3", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validator_matches(c.if_match, R"("1-2-3")"), c.matches) << c.if_match;
}

}  // namespace
}  // namespace velira
