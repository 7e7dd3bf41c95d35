/*
 * Hands out one asset bundle, built on the first call and shared by every Context, once both
 * windows' pages are found in it.
 */
#include "host/core/app_context.h"

#include <stdexcept>

#include "config/app_config.h"

namespace velira {

Context create_context() {
  static const Bundle bundle;
  for (const auto* window : {&config::main_window(), &config::about_window()}) {
    if (!bundle.contains(window->page_key)) {
      throw std::runtime_error("the asset bundle has no page " + window->page_key + " for the window " +
                               window->label);
    }
  }
  return Context{bundle};
}

}  // namespace velira
