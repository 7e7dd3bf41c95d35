/*
 * Turns the JSON body of a bridge call into arguments that a handler reads field by field.
 * parse_call_args measures the nesting of the raw text before the recursive parser sees it, and
 * handlers then put an ArgReader over the result. A getter that meets a wrong field does not stop
 * the handler: it clears the shared ok_ flag and returns an empty value. A handler therefore reads
 * its fields first, checks ok() once and rejects with error() before using what it read.
 */
#include "host/core/call_args.h"

#include <cstdint>
#include <limits>

namespace velira {

// Counts brackets outside strings without matching their kinds, since malformed text is left to
// the parser. With limit 2, [[1]] gives false and [[[ gives true at the third bracket.
bool json_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      // A backslash covers just the next character, so an escaped quote does not end the string
      // and brackets after it stay uncounted.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The depth check above keeps a stray closing bracket from wrapping the unsigned count.
      --depth;
    }
  }
  return false;
}

Result<nlohmann::json> parse_call_args(std::string_view name, std::string_view body) {
  if (body.empty()) return nlohmann::json::object();
  if (json_deeper_than(body, kMaxJsonDepth)) {
    return Error{std::string(name) + ": the arguments nest deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
  }
  // With exceptions switched off by the last argument, bad text comes back as a discarded value.
  auto args = nlohmann::json::parse(body, nullptr, false);
  if (args.is_discarded()) return Error{std::string(name) + ": the arguments are not valid JSON"};
  return args;
}

const nlohmann::json* ArgReader::find(std::string_view field) const {
  // Valid JSON may be a list or a number; every field then counts as absent.
  if (!args_.is_object()) return nullptr;
  const auto it = args_.find(field);
  return it == args_.end() ? nullptr : &*it;
}

std::string ArgReader::string(std::string_view field, std::string fallback) {
  const auto* value = find(field);
  if (!value || value->is_null()) return fallback;
  if (!value->is_string()) {
    ok_ = false;
    return {};
  }
  return value->get<std::string>();
}

std::string ArgReader::required_string(std::string_view field, bool non_empty) {
  const auto* value = find(field);
  if (!value || !value->is_string() || (non_empty && value->get_ref<const std::string&>().empty())) {
    ok_ = false;
    return {};
  }
  return value->get<std::string>();
}

bool ArgReader::boolean(std::string_view field) {
  const auto* value = find(field);
  if (!value || value->is_null()) return false;
  if (!value->is_boolean()) {
    ok_ = false;
    return false;
  }
  return value->get<bool>();
}

std::vector<std::string> ArgReader::string_list(std::string_view field) {
  const auto* list = find(field);
  std::vector<std::string> strings;
  if (!list || !list->is_array()) {
    ok_ = false;
    return strings;
  }
  for (const auto& item : *list) {
    if (!item.is_string()) {
      ok_ = false;
      // One wrong item drops the strings gathered so far, so no partial list gets out.
      return {};
    }
    strings.push_back(item.get<std::string>());
  }
  return strings;
}

int ArgReader::whole_number(std::string_view field) {
  const auto* value = find(field);
  if (!value || !value->is_number_integer()) {
    ok_ = false;
    return 0;
  }
  // Out of int's range is as wrong as a fraction.
  const bool too_big = value->is_number_unsigned() &&
                       value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max());
  // Values above int's range are caught while still unsigned: 18446744073709551615 read as int64
  // would become -1 and pass the range test below.
  const auto wide = too_big ? 0 : value->get<std::int64_t>();
  if (too_big || wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
    ok_ = false;
    return 0;
  }
  return static_cast<int>(wide);
}

std::string ArgReader::error(std::string_view rule) const { return name_ + ": " + std::string(rule); }

}  // namespace velira
