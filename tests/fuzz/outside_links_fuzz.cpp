// The URL opener's rule: the addresses a page asks to open outside.
#include "host/core/outside_links.h"
#include "host/core/percent_encoding.h"
#include "tests/fuzz/check.h"

using namespace velira;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url = fuzz::as_text(data, size);
  const auto allowed = check_outside_link(url);
  if (!allowed) {
    FUZZ_CHECK(!allowed.error().message.empty());
    return 0;
  }
  // Schemes are compared in lower case, so "HTTPS:" counts as https. Lowering keeps the length,
  // which lets scheme.size() serve below as an offset into the untouched URL.
  std::string scheme(url.substr(0, url.find(':')));
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  FUZZ_CHECK(scheme == "http" || scheme == "https" || scheme == "mailto");
  for (const char c : url) FUZZ_CHECK(static_cast<unsigned char>(c) > 0x20 && c != 0x7F && c != '\\');
  const std::string decoded = percent_decode(url);
  // Searching the decoded text catches these sequences written as percent escapes as well as raw
  // bytes.
  FUZZ_CHECK(decoded.find("\xE2\x80\xAE") == std::string::npos && decoded.find("\xE2\x81\xA6") == std::string::npos);
  if (scheme != "mailto") {
    const auto rest = url.substr(scheme.size() + 1);
    FUZZ_CHECK(rest.starts_with("//"));
    // For "//a.b/c" the search stops at 5, giving three characters, "a.b". Without a delimiter the
    // count exceeds what is left, and substr takes the rest.
    const auto authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    FUZZ_CHECK(!authority.empty() && authority.find('@') == std::string_view::npos);
  }
  return 0;
}
