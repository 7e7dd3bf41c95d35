#pragma once
// Files dragged onto a window's web view from another application reach
// its page as hostBridge's drag-drop "drop" event with their local paths,
// as on Linux; the paths are granted for reading.

namespace velira {

class AppWindow;
class PathGrants;

void take_file_drops(AppWindow& window, PathGrants& grants);

}  // namespace velira
