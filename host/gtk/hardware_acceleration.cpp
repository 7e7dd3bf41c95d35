/*
 * Reads two environment settings and looks for a GPU render node, then lets the shared rendering
 * policy turn these facts into WebKit's acceleration setting and the painter choice. Both public
 * functions use the same cached facts, so they judge the machine alike.
 */
#include "host/gtk/hardware_acceleration.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "host/core/rendering_policy.h"

namespace velira {
namespace {

std::optional<std::string_view> env(const char* name) {
  const char* value = g_getenv(name);
  return value ? std::optional<std::string_view>(value) : std::nullopt;
}

bool has_render_node() {
  std::error_code error;
  // With the error code, a missing or unopenable /dev/dri gives an empty listing instead of an
  // exception, and the answer is false.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

const RenderingFacts& machine_facts() {
  // Filled on the first call; later changes to these variables go unseen.
  static const RenderingFacts facts{env("VELIRA_HARDWARE_ACCELERATION"),
                                    env_flag_is_true(env("LIBGL_ALWAYS_SOFTWARE")), has_render_node()};
  return facts;
}

}  // namespace

WebKitHardwareAccelerationPolicy hardware_acceleration_policy() {
  return choose_hardware_acceleration(machine_facts()) == HardwareAcceleration::never
             ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
             : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
}

void choose_painter() {
  // The web processes inherit the environment; a value the user set stays.
  if (paints_with_processor(machine_facts())) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

}  // namespace velira
