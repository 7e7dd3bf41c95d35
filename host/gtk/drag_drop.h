#pragma once

namespace velira {

class AppWindow;
class PathGrants;

// Files dragged onto the window's web view from another application are
// taken by the host: the page hears of them through hostBridge's drag-drop
// events ("enter", "over", "drop" with the local paths, "leave") and its own
// drop handling never sees them. Drags inside the page stay the page's.
// Dropped paths are granted for reading.
void take_file_drops(AppWindow& window, PathGrants& grants);

}  // namespace velira
