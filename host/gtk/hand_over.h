#pragma once
// A launch handed to the running instance over D-Bus exactly as GTK's
// single-instance service hands it (org.gtk.Application.CommandLine with the
// arguments, the working directory and the desktop's start-up id), with GIO
// alone: no display is opened and neither GTK nor WebKit is needed.

#include <optional>

namespace velira {

// The running instance's answer for this launch (0: it took the launch), or
// nothing when no instance runs on this session's bus.
std::optional<int> hand_over_to_running_instance(int argc, char** argv);

}  // namespace velira
