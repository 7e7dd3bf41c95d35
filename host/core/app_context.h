#pragma once
// The read-only value the host runs from: the build-time configuration
// (config/) with the asset bundle compiled beside it.

#include "host/core/bundle.h"

namespace velira {

struct Context {
  const Bundle& bundle;
};

// Throws std::runtime_error when the build-time data is inconsistent (a
// window whose page is not in the bundle).
Context create_context();

}  // namespace velira
