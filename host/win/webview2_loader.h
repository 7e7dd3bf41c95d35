#pragma once
// WebView2Loader.dll, shipped beside velira-pdf.exe: it finds the installed
// Microsoft Edge WebView2 Runtime and starts its browser processes. Loaded
// by full path, so no other folder can slip another copy in.

#include <windows.h>

#include "WebView2.h"

#include "host/core/result.h"

#include <optional>
#include <string>

namespace velira {

class WebView2Loader {
 public:
  // Fails when the DLL is missing or not the loader.
  static Result<WebView2Loader> load();

  // The installed runtime's version ("131.0.2903.70"), or nothing when no
  // runtime is installed.
  std::optional<std::string> runtime_version() const;

  HRESULT create_environment(const std::wstring& user_data_folder, ICoreWebView2EnvironmentOptions* options,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const;

 private:
  using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
  using GetVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

  WebView2Loader(CreateEnvironment create, GetVersion version) : create_(create), version_(version) {}
  CreateEnvironment create_;
  GetVersion version_;
};

// What a user without the runtime is told, in a message box and on
// standard error.
extern const char* const kMissingRuntimeText;

}  // namespace velira
