#pragma once
// Process start-up on GTK 3 and WebKitGTK: the single-instance service, the
// launch paths, the routes pages can call, the schemes and the windows.

namespace velira {

// Process entry: never returns. A later launch hands its arguments to the
// running instance and exits 0, without needing a display.
[[noreturn]] void run(int argc, char** argv);

}  // namespace velira
