#pragma once
// Everything the host knows about itself, fixed at build time.

#include <string>
#include <string_view>
#include <vector>

#include "velira_version.h"  // kVersion, generated from CMakeLists.txt

namespace velira::config {

inline constexpr std::string_view kProductName = "Velira PDF";
inline constexpr std::string_view kIdentifier = "com.velirastudio.velirapdf";
inline constexpr std::string_view kDescription = "Minimal, fast, branded PDF viewer";
inline constexpr std::string_view kMaker = "Velira Studio";

// The three schemes the web views reach the host through, and the host
// name their URLs carry. WebKitGTK reaches them by these names only; the
// HTTP forms other web views use would be real requests to localhost here.
inline constexpr std::string_view kAppScheme = "velira";
inline constexpr std::string_view kCommandScheme = "velira-ipc";
inline constexpr std::string_view kLocalFileScheme = "velira-file";
inline constexpr std::string_view kSchemeHost = "localhost";

// "velira://localhost" + key, e.g. for "/web/viewer.html".
std::string app_url(std::string_view asset_key);
// The origin pages of the bundle have: "velira://localhost".
std::string app_origin();

struct WindowSettings {
  std::string label;
  std::string page_key;  // asset key of the page it shows
  std::string title;
  int width = 0;         // inner size in logical pixels
  int height = 0;
  bool resizable = true;
  bool created_at_start = false;
};

const WindowSettings& main_window();
const WindowSettings& about_window();

struct PolicyDirective {
  std::string name;
  std::vector<std::string> sources;
};

// The content security policy sent with every served page.
const std::vector<PolicyDirective>& content_security_policy();

// Glob patterns of the paths the local-file scheme may serve.
const std::vector<std::string>& local_file_scope();

}  // namespace velira::config
