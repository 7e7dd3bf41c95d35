/*
 * Checks the state a page hands over, keeps the last accepted copy in memory and decides what
 * follows a crash. keep() stores a state once check_page_state has walked it from the tabs down to
 * their bookmark edits. crashed() arms recovering_ and picks the step from the time since the
 * previous crash; the next restore() hands the state over and disarms it. The checks stop at the
 * first mismatch and return its message.
 */
#include "host/core/page_recovery.h"

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace velira {

namespace {

// One minute in microseconds, the unit of now_us.
constexpr std::int64_t kRepeatWindowUs = 60'000'000;

bool is_index(const nlohmann::json& value) {
  // The library keeps signed and unsigned integers as separate types, so a signed 3 passes through
  // the second test; 3.0 is a float and fails both.
  return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

bool is_number_or_null(const nlohmann::json& value) { return value.is_null() || value.is_number(); }

bool is_ref(const nlohmann::json& value) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  return text.size() >= 2 && text.size() <= 4096 && (text[0] == 'p' || text[0] == 'n');
}

// A view an edit points at: { pageIndex, left, top, zoom }, the last three
// numbers or null.
bool is_view(const nlohmann::json& value) {
  if (!value.is_object()) return false;
  for (const auto& [field, entry] : value.items()) {
    if (field == "pageIndex") {
      if (!is_index(entry)) return false;
    } else if (field == "left" || field == "top" || field == "zoom") {
      if (!is_number_or_null(entry)) return false;
    } else {
      return false;
    }
  }
  // pageIndex must be there; the other three may be left out.
  return value.contains("pageIndex");
}

// One bookmark edit (the page's bookmark_edits.mjs): its kind and the
// fields of that kind, each of its type.
Status check_edit(const nlohmann::json& edit) {
  const Error wrong{"a bookmark edit must be an add, rename, move, point or delete with its fields"};
  if (!edit.is_object()) return wrong;
  const auto op = edit.find("op");
  // The order matters: operator[] on a const object needs the key to exist, so contains() comes
  // first.
  if (op == edit.end() || !op->is_string() || !edit.contains("ref") || !is_ref(edit["ref"])) return wrong;
  const auto& kind = op->get_ref<const std::string&>();
  const auto ref_or_top = [](const nlohmann::json& value) { return value.is_null() || is_ref(value); };
  const auto view_or_null = [](const nlohmann::json& value) { return value.is_null() || is_view(value); };
  using Check = bool (*)(const nlohmann::json&);
  std::vector<std::pair<std::string_view, std::function<bool(const nlohmann::json&)>>> fields;
  if (kind == "add") {
    fields = {{"title", [](const nlohmann::json& v) { return v.is_string(); }}, {"dest", view_or_null},
              {"parent", ref_or_top}, {"index", static_cast<Check>(is_index)}};
  } else if (kind == "rename") {
    fields = {{"from", [](const nlohmann::json& v) { return v.is_string(); }},
              {"to", [](const nlohmann::json& v) { return v.is_string(); }}};
  } else if (kind == "move") {
    fields = {{"fromParent", ref_or_top}, {"fromIndex", static_cast<Check>(is_index)},
              {"toParent", ref_or_top}, {"toIndex", static_cast<Check>(is_index)}};
  } else if (kind == "point") {
    // The old view may be null, but the new one must be a view.
    fields = {{"from", view_or_null}, {"to", static_cast<Check>(is_view)}};
  } else if (kind == "delete") {
    fields = {{"parent", ref_or_top}, {"index", static_cast<Check>(is_index)}};
  } else {
    return wrong;
  }
  // The 2 stands for op and ref. As each listed field must also be found below, an equal count
  // rules out extra ones: a rename has exactly four fields.
  if (edit.size() != fields.size() + 2) return wrong;
  for (const auto& [name, valid] : fields) {
    const auto value = edit.find(std::string{name});
    if (value == edit.end() || !valid(*value)) return wrong;
  }
  return {};
}

Status check_edits(const nlohmann::json& edits, std::string_view field) {
  if (!edits.is_array()) return Error{"a tab's " + std::string{field} + " must be a list"};
  for (const auto& edit : edits) {
    if (auto checked = check_edit(edit); !checked) return checked;
  }
  return {};
}

Status check_tab(const nlohmann::json& tab) {
  if (!tab.is_object()) return Error{"a tab must be an object"};
  const auto path = tab.find("path");
  if (path == tab.end() || !path->is_string() || path->get_ref<const std::string&>().empty()) {
    return Error{"a tab's path must be a non-empty string"};
  }
  for (const auto& [field, value] : tab.items()) {
    if (field == "path") continue;
    if (field == "outlineEdits" || field == "undoneEdits") {
      if (auto checked = check_edits(value, field); !checked) return checked;
    } else if (field == "savedEditCount") {
      if (!value.is_number_integer() || value.get<std::int64_t>() < -1) {
        return Error{"a tab's savedEditCount must be a whole number from -1"};
      }
    } else if (field == "bookmarksDirty") {
      if (!value.is_boolean()) return Error{"a tab's bookmarksDirty must be true or false"};
    } else if (field == "lastFingerprint") {
      if (!value.is_null() && !value.is_string()) return Error{"a tab's lastFingerprint must be a string or null"};
    } else {
      return Error{"a tab has no field " + field};
    }
  }
  return {};
}

}  // namespace

Status check_page_state(const nlohmann::json& state) {
  if (!state.is_object()) return Error{"the state must be an object"};
  for (const auto& [field, value] : state.items()) {
    if (field != "tabs" && field != "active" && field != "notKept") return Error{"the state has no field " + field};
  }
  if (const auto not_kept = state.find("notKept"); not_kept != state.end() && !is_index(*not_kept)) {
    return Error{"the state's notKept must be a whole number from 0"};
  }
  const auto tabs = state.find("tabs");
  if (tabs == state.end() || !tabs->is_array()) return Error{"the state's tabs must be a list"};
  // The count is tested before the tabs are walked, so an overlong list costs no field checks.
  if (tabs->size() > kMaxKeptTabs) return Error{"the state holds more than " + std::to_string(kMaxKeptTabs) + " tabs"};
  for (const auto& tab : *tabs) {
    if (auto checked = check_tab(tab); !checked) return checked;
  }
  const auto active = state.find("active");
  const bool no_active = active == state.end() || active->is_null();
  // active and tabs must agree: an empty list goes with null or absent, and two tabs allow 0 or 1,
  // not 2.
  if (no_active != tabs->empty() ||
      (!no_active && (!is_index(*active) || active->get<std::uint64_t>() >= tabs->size()))) {
    return Error{"the state's active must be the index of one of its tabs (null without tabs)"};
  }
  // Measures the compact JSON text. Without the replace handler, dump would throw on a string that
  // is not valid UTF-8.
  if (state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size() > kMaxKeptStateBytes) {
    return Error{"the state is larger than " + std::to_string(kMaxKeptStateBytes >> 20) + " MB"};
  }
  return {};
}

Status PageRecovery::keep(const nlohmann::json& state) {
  // A refused state leaves the one kept before in place.
  if (auto checked = check_page_state(state); !checked) return checked;
  state_ = state;
  return {};
}

PageRecovery::Step PageRecovery::crashed(std::int64_t now_us) {
  // Each crash restarts the window: crashes at 0, 50 and 100 seconds give Reload, Ask, Ask. A gap
  // of exactly 60 seconds gives Reload.
  const bool again = last_crash_ && now_us - *last_crash_ < kRepeatWindowUs;
  last_crash_ = now_us;
  recovering_ = true;
  return again ? Step::Ask : Step::Reload;
}

// Arms restore() again, in case a page has used up the flag since the crash.
void PageRecovery::reload_chosen() { recovering_ = true; }

nlohmann::json PageRecovery::restore() {
  if (!recovering_) return nullptr;
  // Cleared here so that a later ordinary load gets null; state_ itself stays.
  recovering_ = false;
  // A crash before the first successful keep() still reports recovered, with an empty tab list.
  return {{"recovered", true}, {"state", state_.is_null() ? nlohmann::json{{"tabs", nlohmann::json::array()}, {"active", nullptr}} : state_}};
}

}  // namespace velira
