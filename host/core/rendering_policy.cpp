/*
 * Picks GPU or software rendering from facts gathered by the caller; the functions here read no
 * environment themselves.
 */
#include "host/core/rendering_policy.h"

namespace velira {

// The comparison is exact: "FALSE" and "no" count as true, an empty value as false.
bool env_flag_is_true(std::optional<std::string_view> value) {
  return value && !value->empty() && *value != "0" && *value != "false";
}

HardwareAcceleration choose_hardware_acceleration(const RenderingFacts& facts) {
  if (facts.setting == "off") return HardwareAcceleration::never;
  if (facts.setting == "auto" && (facts.software_gl_forced || !facts.has_render_node)) {
    return HardwareAcceleration::never;
  }
  return HardwareAcceleration::always;
}

bool paints_with_processor(const RenderingFacts& facts) {
  // With the setting "off" this is false even without a GPU.
  return choose_hardware_acceleration(facts) == HardwareAcceleration::always &&
         (facts.software_gl_forced || !facts.has_render_node);
}

}  // namespace velira
