// Percent-decoding and UTF-8 checks: every header, URL path and name the
// host reads from a page passes through them.
#include <nlohmann/json.hpp>

#include "host/core/percent_encoding.h"
#include "host/core/utf8.h"
#include "tests/fuzz/check.h"

using namespace velira;

namespace {

// Upper case only, so an encoder writing "%2f" instead of "%2F" fails the check below.
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);

  const std::string decoded = percent_decode(input);
  // Decoding can only shrink text, as an escape's three characters become one byte.
  FUZZ_CHECK(decoded.size() <= input.size());
  if (input.find('%') == std::string_view::npos) FUZZ_CHECK(decoded == input);

  const std::string encoded = percent_encode_component(input);
  // The round trip must hold for any bytes, including invalid UTF-8 and a literal percent sign.
  FUZZ_CHECK(percent_decode(encoded) == input);
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%') FUZZ_CHECK(i + 2 < encoded.size() && is_hex(encoded[i + 1]) && is_hex(encoded[i + 2]));
  }

  const auto error = validate_utf8(input);
  if (error) {
    FUZZ_CHECK(error->valid_up_to < input.size());
    FUZZ_CHECK(is_utf8(input.substr(0, error->valid_up_to)));
    // A length marks a bad sequence inside the input; none means the input ends partway through a
    // character. E2 82, for example, lacks its third byte, so at most three bytes may remain.
    if (error->error_len) {
      FUZZ_CHECK(*error->error_len >= 1 && *error->error_len <= 3);
      FUZZ_CHECK(error->valid_up_to + *error->error_len <= input.size());
    } else {
      FUZZ_CHECK(input.size() - error->valid_up_to <= 3);
    }
    FUZZ_CHECK(!error->message().empty());
  }
  // The host's JSON library must agree on what is UTF-8.
  bool json_accepts = true;
  // Building the JSON string does not check it; dump() throws on invalid UTF-8.
  try {
    (void)nlohmann::json(std::string(input)).dump();
  } catch (const nlohmann::json::exception&) {
    json_accepts = false;
  }
  FUZZ_CHECK(json_accepts == !error);

  const std::string escaped = escape_invalid_utf8(input);
  FUZZ_CHECK(is_utf8(escaped));
  // Valid text must pass unchanged. The dump below stands outside any try, so an exception there
  // ends the run as a failure.
  if (!error) FUZZ_CHECK(escaped == input);
  (void)nlohmann::json(escaped).dump();
  return 0;
}
