/*
 * Reduces each desktop setting to one ColorPreference, which prefers_dark then weighs against the
 * theme flag to give a yes or no.
 */
#include "host/core/color_scheme.h"

#include <algorithm>
#include <cctype>

namespace velira {

ColorPreference preference_from_portal(std::uint32_t value) {
  switch (value) {
    case 1:
      return ColorPreference::dark;
    case 2:
      return ColorPreference::light;
    default:
      return ColorPreference::none;
  }
}

ColorPreference preference_from_gsettings(std::string_view value) {
  if (value == "prefer-dark") return ColorPreference::dark;
  if (value == "prefer-light") return ColorPreference::light;
  return ColorPreference::none;
}

bool theme_name_is_dark(std::string_view name) {
  constexpr std::string_view kDark = "dark";
  // At least one character must precede the suffix, or the separator's index would wrap below
  // zero; a theme called just "dark" gives false.
  if (name.size() <= kDark.size()) return false;
  const char separator = name[name.size() - kDark.size() - 1];
  if (separator != '-' && separator != ':') return false;
  const auto suffix = name.substr(name.size() - kDark.size());
  return std::equal(suffix.begin(), suffix.end(), kDark.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

bool prefers_dark(const ColorSchemeSources& sources) {
  // An answer of none still counts as an answer: portal none with gsettings dark skips gsettings
  // and leaves the choice to theme_dark.
  const ColorPreference preference = sources.portal.value_or(sources.gsettings.value_or(ColorPreference::none));
  if (preference == ColorPreference::none) return sources.theme_dark;
  return preference == ColorPreference::dark;
}

}  // namespace velira
