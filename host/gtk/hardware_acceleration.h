#pragma once

#include <webkit2/webkit2.h>

namespace velira {

// The web views' hardware acceleration policy for this machine and session,
// decided once.
WebKitHardwareAccelerationPolicy hardware_acceleration_policy();

}  // namespace velira
