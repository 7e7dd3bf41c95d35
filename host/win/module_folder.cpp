/*
 * Asks Windows for the executable's full path and keeps everything before the last separator.
 */
#include "host/win/module_folder.h"

#include <windows.h>

#include <vector>

namespace velira {

std::wstring module_folder() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L".";
    // A length equal to the buffer size means a cut-off path, so a larger buffer is tried.
    if (length < path.size()) {
      std::wstring folder(path.data(), length);
      const auto slash = folder.find_last_of(L"\\/");
      return slash == std::wstring::npos ? L"." : folder.substr(0, slash);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace velira
