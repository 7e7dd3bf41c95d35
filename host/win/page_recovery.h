#pragma once
// A page whose renderer process died comes back: reloaded at once the
// first time (it asks for its tabs back as it starts), after the user's
// answer when it happens again within a minute.

#include "host/win/app_window.h"

namespace velira {

void watch_page_process(AppWindow& window);

}  // namespace velira
