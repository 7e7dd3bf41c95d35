#pragma once
// A page whose processes died comes back: reloaded at once the first time
// (it asks for its tabs back as it starts), after the user's answer when
// it happens again within a minute. When only the page's renderer died the
// page is reloaded; when the browser process itself exited, every window
// needs a new web view in a new environment, which the application makes.

#include <functional>

#include "host/win/app_window.h"

namespace velira {

// `browser_gone` runs once per window whose browser process exited.
void watch_page_process(AppWindow& window, std::function<void()> browser_gone);

// The recovery rule for `window`'s page: `bring_back` runs when the page
// should come back; the window closes when the user says so instead.
void recover_page(HWND window, const std::function<void(AppWindow&)>& bring_back);

}  // namespace velira
