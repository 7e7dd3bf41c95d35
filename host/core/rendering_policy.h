#pragma once
// Whether the web view composites and draws with the GPU. Without a GPU, GL
// runs in software (Mesa's llvmpipe) inside the web process: about 170 MiB
// more memory and a second more processor time at start, for scrolling
// about three times smoother than drawing without it. Smoothness wins unless
// the user asks otherwise.

#include <optional>
#include <string_view>

namespace velira {

enum class HardwareAcceleration { always, never };

struct RenderingFacts {
  // VELIRA_HARDWARE_ACCELERATION: "off" never, "auto" only with a GPU,
  // anything else (or unset) always.
  std::optional<std::string_view> setting;
  bool software_gl_forced = false;  // LIBGL_ALWAYS_SOFTWARE set to a true value
  bool has_render_node = false;     // a GPU's render node (/dev/dri/renderD*)
};

HardwareAcceleration choose_hardware_acceleration(const RenderingFacts& facts);

// Whether the web process paints page content with the processor (Skia's
// raster back end) and keeps GL for compositing only. With GL in software
// the GPU painter gains no speed and holds its own caches (about 35 MiB);
// scrolling stays as smooth, since compositing is unchanged.
bool paints_with_processor(const RenderingFacts& facts);

// LIBGL_ALWAYS_SOFTWARE as Mesa reads it: set and not "0" or "false".
bool env_flag_is_true(std::optional<std::string_view> value);

}  // namespace velira
