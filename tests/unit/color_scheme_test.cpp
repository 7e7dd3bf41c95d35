/*
 * Covers the path from what the desktop reports to one dark-or-light decision. The portal's number
 * and GNOME's string are each turned into a preference, a theme name is tested for a dark ending,
 * and `prefers_dark` weighs the three results in a fixed order.
 */
#include "host/core/color_scheme.h"

#include <gtest/gtest.h>

namespace velira {
namespace {

using P = ColorPreference;

TEST(ColorScheme, ReadsThePortalsAndGnomesValues) {
  // Numbers other than 1 and 2, up to the largest 32-bit value, read as `none` instead of as an
  // error.
  const struct {
    std::uint32_t value;
    P expected;
  } portal[] = {{0, P::none}, {1, P::dark}, {2, P::light}, {3, P::none}, {0xffffffff, P::none}};
  for (const auto& c : portal) EXPECT_EQ(preference_from_portal(c.value), c.expected) << c.value;

  // The match is exact: one capital letter or a trailing space is enough to give `none`.
  const struct {
    const char* value;
    P expected;
  } gnome[] = {{"prefer-dark", P::dark}, {"prefer-light", P::light}, {"default", P::none},
               {"", P::none},            {"Prefer-Dark", P::none},   {"prefer-dark ", P::none}};
  for (const auto& c : gnome) EXPECT_EQ(preference_from_gsettings(c.value), c.expected) << c.value;
}

TEST(ColorScheme, KnowsDarkThemeNames) {
  // The word must end the name, in either letter case, right after a `-` or `:`.
  for (const char* dark : {"Adwaita-dark", "Arc-Dark", "Adwaita:dark", "Yaru-DARK", "x-dark"}) {
    EXPECT_TRUE(theme_name_is_dark(dark)) << dark;
  }
  // Near misses: `dark` alone has no separator, `Adwaita-darker` goes on after the word, and `_`
  // is not accepted as a separator.
  for (const char* light : {"", "dark", "Adwaita", "Darkness", "Adwaita-darker", "Adwaitadark",
                            "Adwaita_dark", "HighContrast"}) {
    EXPECT_FALSE(theme_name_is_dark(light)) << light;
  }
}

TEST(ColorScheme, ThePortalDecidesThenGnomeThenTheTheme) {
  // An empty optional is a source that did not answer, which differs from one that answered
  // `none`: with GNOME on dark and a light theme, a portal `none` gives false, while an unanswered
  // portal gives true.
  const std::optional<P> unanswered;
  const struct {
    std::optional<P> portal;
    std::optional<P> gsettings;
    bool theme_dark;
    bool dark;
  } cases[] = {
      {P::dark, P::light, false, true},       // the portal over GNOME's setting
      {P::light, P::dark, true, false},       // ... and over a dark theme
      {P::none, P::dark, false, false},       // its "no preference" is an answer: the theme decides
      {P::none, unanswered, true, true},
      {unanswered, P::dark, false, true},     // no portal: GNOME's setting
      {unanswered, P::light, true, false},
      {unanswered, P::none, true, true},      // GNOME's "default": the theme
      {unanswered, P::none, false, false},
      {unanswered, unanswered, true, true},   // neither: the theme
      {unanswered, unanswered, false, false},
  };
  // In a failure message -1 stands for an unanswered source.
  for (const auto& c : cases) {
    EXPECT_EQ(prefers_dark({c.portal, c.gsettings, c.theme_dark}), c.dark)
        << "portal " << (c.portal ? static_cast<int>(*c.portal) : -1) << ", gsettings "
        << (c.gsettings ? static_cast<int>(*c.gsettings) : -1) << ", theme dark " << c.theme_dark;
  }
}

}  // namespace
}  // namespace velira
