#pragma once
// Which addresses the URL opener hands to the desktop's default handler:
// web (http, https) and e-mail (mailto) addresses a page asks for, and
// nothing that could show the user one address and open another.

#include <optional>
#include <string>
#include <string_view>

namespace velira {

// Why `url` is not handed on, or nothing when it may be: another scheme
// (tel:, file:, javascript:, ...), a web address without a host or with a
// user name or password in it, control characters, spaces or backslashes
// anywhere, and characters that reorder the text around them (bidi
// overrides and isolates), written plainly or percent-encoded, and mail
// addresses whose fields would attach a file (attach=, attachment=, ...,
// their names in any case, percent-encoded or not).
std::optional<std::string> outside_link_refusal(std::string_view url);

}  // namespace velira
