#include "host/core/outside_links.h"

#include "host/core/percent_encoding.h"

namespace velira {

namespace {

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// U+202A-U+202E (embeddings, overrides), U+2066-U+2069 (isolates) and the
// marks U+200E, U+200F, U+061C, as UTF-8.
bool has_bidi_control(std::string_view text) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (at(i) == 0xD8 && at(i + 1) == 0x9C) return true;  // U+061C
    if (at(i) != 0xE2 || i + 2 >= text.size()) continue;
    const unsigned char third = at(i + 2);
    if (at(i + 1) == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) return true;
    if (at(i + 1) == 0x81 && third >= 0xA6 && third <= 0xA9) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> outside_link_refusal(std::string_view url) {
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return "it holds spaces or control characters";
    if (c == '\\') return "it holds a backslash";
  }
  if (has_bidi_control(url) || has_bidi_control(percent_decode(url))) {
    return "it holds characters that change the direction of text";
  }
  const auto colon = url.find(':');
  const std::string scheme = lower_ascii(url.substr(0, colon == std::string_view::npos ? 0 : colon));
  const std::string_view rest = colon == std::string_view::npos ? std::string_view{} : url.substr(colon + 1);
  if (scheme == "mailto") {
    if (rest.empty()) return "it names no address";
    return std::nullopt;
  }
  if (scheme != "http" && scheme != "https") {
    return "only web (http, https) and e-mail (mailto) addresses open outside";
  }
  if (!rest.starts_with("//")) return "it names no host";
  const std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
  if (authority.find('@') != std::string_view::npos) return "it holds a user name or password";
  if (authority.empty() || authority.starts_with(':')) return "it names no host";
  return std::nullopt;
}

}  // namespace velira
