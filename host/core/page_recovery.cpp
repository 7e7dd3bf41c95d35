#include "host/core/page_recovery.h"

namespace velira {

namespace {

constexpr std::int64_t kRepeatWindowUs = 60'000'000;

bool is_index(const nlohmann::json& value) {
  return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

bool is_number_or_null(const nlohmann::json& value) { return value.is_null() || value.is_number(); }

Status check_bookmark(const nlohmann::json& edit) {
  if (!edit.is_object()) return Error{"a bookmark must be an object"};
  for (const auto& [field, value] : edit.items()) {
    if (field == "title") {
      if (!value.is_string()) return Error{"a bookmark's title must be a string"};
    } else if (field == "pageIndex") {
      if (!is_index(value)) return Error{"a bookmark's pageIndex must be a whole number from 0"};
    } else if (field == "left" || field == "top") {
      if (!is_number_or_null(value)) return Error{"a bookmark's left and top must be numbers or null"};
    } else {
      return Error{"a bookmark has no field " + field};
    }
  }
  if (!edit.contains("pageIndex")) return Error{"a bookmark needs its pageIndex"};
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
    if (field == "bookmarks") {
      if (!value.is_array()) return Error{"a tab's bookmarks must be a list"};
      for (const auto& edit : value) {
        if (auto checked = check_bookmark(edit); !checked) return checked;
      }
    } else if (field == "deletedOutline") {
      if (!value.is_array()) return Error{"a tab's deletedOutline must be a list of index paths"};
      for (const auto& outline_path : value) {
        if (!outline_path.is_array() || outline_path.empty()) return Error{"a tab's deletedOutline must be a list of index paths"};
        for (const auto& index : outline_path) {
          if (!is_index(index)) return Error{"a tab's deletedOutline must be a list of index paths"};
        }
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
  if (tabs->size() > kMaxKeptTabs) return Error{"the state holds more than " + std::to_string(kMaxKeptTabs) + " tabs"};
  for (const auto& tab : *tabs) {
    if (auto checked = check_tab(tab); !checked) return checked;
  }
  const auto active = state.find("active");
  const bool no_active = active == state.end() || active->is_null();
  if (no_active != tabs->empty() ||
      (!no_active && (!is_index(*active) || active->get<std::uint64_t>() >= tabs->size()))) {
    return Error{"the state's active must be the index of one of its tabs (null without tabs)"};
  }
  if (state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size() > kMaxKeptStateBytes) {
    return Error{"the state is larger than " + std::to_string(kMaxKeptStateBytes >> 20) + " MB"};
  }
  return {};
}

Status PageRecovery::keep(const nlohmann::json& state) {
  if (auto checked = check_page_state(state); !checked) return checked;
  state_ = state;
  return {};
}

PageRecovery::Step PageRecovery::crashed(std::int64_t now_us) {
  const bool again = last_crash_ && now_us - *last_crash_ < kRepeatWindowUs;
  last_crash_ = now_us;
  recovering_ = true;
  return again ? Step::Ask : Step::Reload;
}

void PageRecovery::reload_chosen() { recovering_ = true; }

nlohmann::json PageRecovery::restore() {
  if (!recovering_) return nullptr;
  recovering_ = false;
  return {{"recovered", true}, {"state", state_.is_null() ? nlohmann::json{{"tabs", nlohmann::json::array()}, {"active", nullptr}} : state_}};
}

}  // namespace velira
