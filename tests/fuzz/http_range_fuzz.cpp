// Range and If-Match headers of local-file requests.
// Input: eight bytes of resource size, then the Range header, a line break,
// the If-Match header, a line break and the file's entity tag.
#include <cstring>

#include "host/core/http_range.h"
#include "tests/fuzz/check.h"

using namespace velira;

// Checks that status, bounds, length and Content-Range text all describe the same answer, for any
// resource size and header text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t resource_size = 0;
  const std::size_t taken = std::min(size, sizeof resource_size);
  std::memcpy(&resource_size, data, taken);
  // Inputs under eight bytes leave the remaining size bytes zero and the text empty. split still
  // returns one piece then, so fields[0] exists.
  const auto fields = fuzz::split(fuzz::as_text(data + taken, size - taken), '\n');

  const auto answer = answer_range(fields[0], resource_size);
  const std::string content_range = answer.content_range(resource_size);
  switch (answer.kind) {
    case RangeAnswer::Kind::Full:
      FUZZ_CHECK(answer.status() == 200 && content_range.empty() && answer.first == 0);
      break;
    case RangeAnswer::Kind::Partial:
      FUZZ_CHECK(answer.status() == 206);
      // `last` is inclusive: 0 to 99 is 100 bytes. An empty resource can never give a partial
      // answer, since no `last` is below zero.
      FUZZ_CHECK(answer.first <= answer.last && answer.last < resource_size);
      FUZZ_CHECK(answer.length() == answer.last - answer.first + 1);
      FUZZ_CHECK(content_range == "bytes " + std::to_string(answer.first) + "-" + std::to_string(answer.last) +
                                      "/" + std::to_string(resource_size));
      break;
    case RangeAnswer::Kind::Unsatisfiable:
      FUZZ_CHECK(answer.status() == 416 && answer.length() == 0);
      FUZZ_CHECK(content_range == "bytes */" + std::to_string(resource_size));
      break;
  }
  FUZZ_CHECK(answer_range(std::nullopt, resource_size).kind == RangeAnswer::Kind::Full);

  if (fields.size() >= 3) {
    const bool matches = validator_matches(fields[1], fields[2]);
    if (fields[1] == "*") FUZZ_CHECK(matches);
    // A star may match without naming the tag, so headers containing one are left out. Otherwise a
    // match requires the file's tag to appear literally in the header.
    if (matches && fields[1] != "*" && fields[1].find('*') == std::string::npos) {
      FUZZ_CHECK(fields[1].find(fields[2]) != std::string::npos);
    }
  }
  return 0;
}
