#pragma once

#include <string>
#include <string_view>

namespace velira {

// Each "%" followed by two hexadecimal digits becomes the byte they name;
// any other "%" (and "+") is kept as it is.
std::string percent_decode(std::string_view text);

// Encodes every byte except ASCII letters, digits and - _ . ! ~ * ' ( ),
// as JavaScript's encodeURIComponent does.
std::string percent_encode_component(std::string_view text);

}  // namespace velira
