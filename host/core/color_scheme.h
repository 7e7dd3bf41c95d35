#pragma once
// Light or dark: what the desktop asks for, read from the places a Linux
// desktop keeps it, and which of them decides.

#include <cstdint>
#include <optional>
#include <string_view>

namespace velira {

enum class ColorPreference { none, dark, light };

// The settings portal's org.freedesktop.appearance color-scheme value:
// 0 no preference, 1 dark, 2 light; anything else counts as no preference.
ColorPreference preference_from_portal(std::uint32_t value);

// GNOME's org.gnome.desktop.interface color-scheme: "prefer-dark",
// "prefer-light", "default" (no preference).
ColorPreference preference_from_gsettings(std::string_view value);

// A GTK theme name that names a dark theme or variant: "Adwaita-dark",
// "Arc-Dark", or "Adwaita:dark" as GTK_THEME writes it.
bool theme_name_is_dark(std::string_view name);

struct ColorSchemeSources {
  std::optional<ColorPreference> portal;     // once the settings portal has answered
  std::optional<ColorPreference> gsettings;  // while GNOME's interface schema is installed
  bool theme_dark = false;                   // the GTK theme is a dark one
};

// The portal decides when it answers, GNOME's setting when it does not;
// with no preference from the one that decides, the GTK theme does.
bool prefers_dark(const ColorSchemeSources& sources);

}  // namespace velira
