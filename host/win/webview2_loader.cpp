/*
 * Loads the DLL, resolves its two exports by name and keeps them as plain function pointers for
 * the other two methods to call. The constructor is private and load() checks both pointers before
 * using it, so neither is null in a loaded object.
 */
#include "host/win/webview2_loader.h"

#include "host/core/wide_text_windows.h"
#include "host/win/com_ptr.h"
#include "host/win/module_folder.h"

namespace velira {

const char* const kMissingRuntimeText =
    "Velira PDF needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.\n\n"
    "Get it from https://developer.microsoft.com/microsoft-edge/webview2/ (the Evergreen Runtime), "
    "then start Velira PDF again.";

Result<WebView2Loader> WebView2Loader::load() {
  // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR needs a full path. With these flags the DLL's own
  // dependencies are sought only in its folder and System32, not in the current directory or PATH.
  const std::wstring path = module_folder() + L"\\WebView2Loader.dll";
  // The loader is never unloaded: the environment's processes live as long as we do.
  HMODULE loader = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR);
  if (!loader) {
    return Error{"WebView2Loader.dll is missing beside velira-pdf.exe; install Velira PDF again"};
  }
  auto create = reinterpret_cast<CreateEnvironment>(
      reinterpret_cast<void*>(::GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
  auto version = reinterpret_cast<GetVersion>(
      reinterpret_cast<void*>(::GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString")));
  if (!create || !version) {
    return Error{"WebView2Loader.dll beside velira-pdf.exe is not the WebView2 loader; install Velira PDF again"};
  }
  return WebView2Loader(create, version);
}

std::optional<std::string> WebView2Loader::runtime_version() const {
  CoTaskMemory<wchar_t> version;
  if (FAILED(version_(nullptr, version.put())) || !version.get()) return std::nullopt;
  return utf8_from_wide(version.get());
}

HRESULT WebView2Loader::create_environment(const std::wstring& user_data_folder,
                                           ICoreWebView2EnvironmentOptions* options,
                                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const {
  // The null folder selects the installed runtime rather than a fixed copy. The HRESULT only tells
  // whether creation started; the environment itself arrives through the handler.
  return create_(nullptr, user_data_folder.c_str(), options, handler);
}

}  // namespace velira
