/*
 * Decides whether a page's address may go to the desktop, by refusing in turn whatever breaks a
 * rule. outside_link_from_args takes the address out of the call and check_outside_link judges it:
 * first its raw bytes and text-direction marks, then its scheme, then the rules of that scheme.
 * The address is returned as it came; decoding serves the checks alone.
 */
#include "host/core/outside_links.h"

#include <algorithm>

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
    // The other marks take three bytes, so the third must exist before it is read: U+202E is E2 80
    // AE.
    if (at(i) != 0xE2 || i + 2 >= text.size()) continue;
    const unsigned char third = at(i + 2);
    if (at(i + 1) == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) return true;
    if (at(i + 1) == 0x81 && third >= 0xA6 && third <= 0xA9) return true;
  }
  return false;
}

// Whether a mailto address's fields ask the mail program to attach a file
// ("attach", "attachment", ... in any case), the names written plainly or
// percent-encoded, once or twice: some mail programs decode the address
// before they split it.
bool asks_to_attach(std::string_view address) {
  const std::string once = percent_decode(address);
  // With "a%3Fattach=x" the first form shows no "?", but the once-decoded "a?attach=x" does.
  for (const std::string& text : {std::string(address), once, percent_decode(once)}) {
    const auto query = text.find('?');
    if (query == std::string::npos) continue;
    std::size_t start = query + 1;
    // A field that ends the text sets start to size + 1, which stops the loop; a start equal to
    // size is still a valid, empty field.
    while (start <= text.size()) {
      const auto end = std::min(text.find_first_of("&;?", start), text.size());
      const std::string_view field = std::string_view(text).substr(start, end - start);
      const std::string name = lower_ascii(percent_decode(field.substr(0, field.find('='))));
      const auto first = name.find_first_not_of(" \t\r\n");
      // Compares six characters at most, so "attachment" matches too and a shorter name simply
      // differs.
      if (first != std::string::npos && name.compare(first, 6, "attach") == 0) return true;
      start = end + 1;
    }
  }
  return false;
}

}  // namespace

Status check_outside_link(std::string_view url) {
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return Error{"it holds spaces or control characters"};
    if (c == '\\') return Error{"it holds a backslash"};
  }
  if (has_bidi_control(url) || has_bidi_control(percent_decode(url))) {
    return Error{"it holds characters that change the direction of text"};
  }
  const auto colon = url.find(':');
  // Without a colon the scheme is empty and fails the scheme test below.
  const std::string scheme = lower_ascii(url.substr(0, colon == std::string_view::npos ? 0 : colon));
  const std::string_view rest = colon == std::string_view::npos ? std::string_view{} : url.substr(colon + 1);
  if (scheme == "mailto") {
    if (rest.empty()) return Error{"it names no address"};
    if (asks_to_attach(rest)) return Error{"it asks the mail program to attach a file"};
    return {};
  }
  if (scheme != "http" && scheme != "https") {
    return Error{"only web (http, https) and e-mail (mailto) addresses open outside"};
  }
  if (!rest.starts_with("//")) return Error{"it names no host"};
  // For "//a.com/x" the search stops at 7, and 7 - 2 gives the five characters "a.com". With no
  // delimiter the count is huge and substr cuts it at the end.
  const std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
  if (authority.find('@') != std::string_view::npos) return Error{"it holds a user name or password"};
  if (authority.empty() || authority.starts_with(':')) return Error{"it names no host"};
  return {};
}

Result<std::string> outside_link_from_args(const nlohmann::json& args) {
  const auto url = args.is_object() ? args.find("url") : args.end();
  const bool text = url != args.end() && url->is_string();
  const std::string address = text ? url->get<std::string>() : std::string();
  const Status allowed = text ? check_outside_link(address) : Status(Error{"it is not a string"});
  if (!allowed) {
    // A url of another type is shown as its JSON text, such as 5; a missing one is shown as
    // nothing.
    const std::string shown = url != args.end() && !text ? url->dump() : address;
    return Error{"Not allowed to open url " + shown + ": " + allowed.error().message};
  }
  return address;
}

}  // namespace velira
