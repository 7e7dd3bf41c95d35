#pragma once
// Arguments of a bridge call: the JSON body parsed with a nesting limit, and
// one reader that checks fields and words the page's error texts
// ("area.name: field must be ...").

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/result.h"

namespace velira {

// Deeper payloads are refused: copying or printing them recurses once per level.
inline constexpr std::size_t kMaxJsonDepth = 64;

// True when `text` opens more than `limit` arrays and objects inside one another.
bool json_deeper_than(std::string_view text, std::size_t limit);

// The arguments in `body` (empty: an empty object), or the text for the
// page, prefixed with `name`.
Result<nlohmann::json> parse_call_args(std::string_view name, std::string_view body);

class ArgReader {
 public:
  ArgReader(std::string_view name, const nlohmann::json& args) : name_(name), args_(args) {}
  // The reader keeps a reference: the arguments must outlive it.
  ArgReader(std::string_view name, const nlohmann::json&& args) = delete;

  // Absent or null gives `fallback`; another non-string fails the reader.
  std::string string(std::string_view field, std::string fallback = {});
  // A string that must be there (and, with `non_empty`, hold something).
  std::string required_string(std::string_view field, bool non_empty = false);
  // Absent or null is false; another non-boolean fails the reader.
  bool boolean(std::string_view field);
  // A list of strings that must be there.
  std::vector<std::string> string_list(std::string_view field);
  // A whole number that must be there.
  int whole_number(std::string_view field);
  // The field as sent, or null when absent.
  const nlohmann::json* find(std::string_view field) const;

  bool ok() const { return ok_; }
  // "<name>: <rule>", the text the page hears when a field was wrong.
  std::string error(std::string_view rule) const;
  // Marks the arguments as wrong for a check the reader cannot make itself.
  void fail() { ok_ = false; }

 private:
  std::string name_;
  const nlohmann::json& args_;
  bool ok_ = true;
};

}  // namespace velira
