#include "host/core/profile_folder.h"

// The local (not roaming) application data folder: WebView2's profile holds
// caches and is tied to this machine. WebView2 keeps its caches inside its
// user data folder, so both folders are the same one.

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "config/app_config.h"
#include "host/core/atomic_save.h"
#include "host/core/wide_text_windows.h"

namespace velira {

Result<ProfileFolders> profile_folders() {
  wchar_t* folder = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder);
  std::optional<std::string> base;
  if (SUCCEEDED(result) && folder) base = utf8_from_wide(folder);
  ::CoTaskMemFree(folder);
  if (FAILED(result)) {
    return Error{"the local application data folder is not known: " + system_error_text(HRESULT_CODE(result))};
  }
  if (!base || base->empty()) return Error{"the local application data folder has no name in Unicode"};
  if (base->back() != '\\') *base += '\\';
  const std::string data = *base + std::string(config::kIdentifier);
  return ProfileFolders{data, data};
}

}  // namespace velira
