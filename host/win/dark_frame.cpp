/*
 * Reads the user's app theme from the registry and hands it to the window manager as a window
 * attribute. Nothing is remembered, so a frame changes only when follow_app_theme runs again.
 */
#include "host/win/dark_frame.h"

#include <dwmapi.h>

#include <string_view>

namespace velira {

namespace {

// Windows 10 20H1 and later; older builds ignore the attribute.
constexpr DWORD kUseImmersiveDarkMode = 20;

bool apps_use_dark_theme() {
  DWORD light = 1;
  DWORD size = sizeof(light);
  const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER,
                                        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  // A value that is missing or not a DWORD fails the read and counts as light.
  return status == ERROR_SUCCESS && light == 0;
}

}  // namespace

void follow_app_theme(HWND window) {
  const BOOL dark = apps_use_dark_theme() ? TRUE : FALSE;
  ::DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof(dark));
}

bool is_theme_change(UINT message, LPARAM lparam) {
  // Only WM_SETTINGCHANGE carries a string pointer here, and it may be null, so both are checked
  // before it is read.
  return message == WM_SETTINGCHANGE && lparam &&
         std::wstring_view(reinterpret_cast<const wchar_t*>(lparam)) == L"ImmersiveColorSet";
}

}  // namespace velira
