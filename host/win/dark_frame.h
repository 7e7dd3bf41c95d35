#pragma once
// The window frame follows the Windows app theme (Settings > Colours >
// "Choose your app mode"); the pages follow it through the web view's own
// prefers-color-scheme.

#include <windows.h>

namespace velira {

// Paints `window`'s title bar dark or light as the app theme is now.
void follow_app_theme(HWND window);
// True for the WM_SETTINGCHANGE that announces a theme change.
bool is_theme_change(UINT message, LPARAM lparam);

}  // namespace velira
