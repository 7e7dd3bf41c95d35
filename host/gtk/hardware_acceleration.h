#pragma once

#include <webkit2/webkit2.h>

namespace velira {

// The web views' hardware acceleration policy for this machine and session,
// decided once.
WebKitHardwareAccelerationPolicy hardware_acceleration_policy();

// Sets the web processes' painter for this machine. Call before any thread
// starts (it changes the environment) and before the first web view.
void choose_painter();

}  // namespace velira
