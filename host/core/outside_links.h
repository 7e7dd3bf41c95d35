#pragma once
// Which addresses the URL opener hands to the desktop's default handler:
// web (http, https) and e-mail (mailto) addresses a page asks for, and
// nothing that could show the user one address and open another.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/core/result.h"

namespace velira {

// Passes `url` when it may be handed on; else says why not: another scheme
// (tel:, file:, javascript:, ...), a web address without a host or with a
// user name or password in it, control characters, spaces or backslashes
// anywhere, and characters that reorder the text around them (bidi
// overrides and isolates), written plainly or percent-encoded, and mail
// addresses whose fields would attach a file (attach=, attachment=, ...,
// their names in any case, percent-encoded or not).
Status check_outside_link(std::string_view url);

// The address of an opener.open_url call ({ url }), or the text the page
// hears when it may not be opened: "Not allowed to open url <url>: <why>".
Result<std::string> outside_link_from_args(const nlohmann::json& args);

}  // namespace velira
