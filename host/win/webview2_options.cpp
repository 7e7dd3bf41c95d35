/*
 * Builds the COM object that the WebView2 runtime queries while it creates an environment. The
 * constructor of EnvironmentOptions makes one SchemeRegistration per scheme; the runtime collects
 * them through GetCustomSchemeRegistrations and then reads each one's name, security and allowed
 * origins. All values are fixed at construction, so every setter answers E_NOTIMPL. Strings and
 * arrays leave in CoTaskMemAlloc memory that the caller frees.
 */
#include "host/win/webview2_options.h"

#include <string>
#include <vector>

#include "config/app_config.h"
#include "host/core/wide_text_windows.h"
#include "host/win/com_object.h"

namespace velira {

namespace {

// The oldest runtime with custom scheme registration.
constexpr wchar_t kOldestRuntime[] = L"110.0.1587.40";

// Text that COM hands to its caller, who frees it with CoTaskMemFree.
HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  *out = static_cast<LPWSTR>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!*out) return E_OUTOFMEMORY;
  // The extra element copies the terminating null: the 13 characters of kOldestRuntime take 14
  // wchar_t, or 28 bytes. An empty text still gives the caller an allocated string, not a null
  // pointer.
  std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
  return S_OK;
}

class SchemeRegistration final : public ComObject<ICoreWebView2CustomSchemeRegistration> {
 public:
  SchemeRegistration(std::wstring name, std::vector<std::wstring> allowed_origins)
      : ComObject({&IID_ICoreWebView2CustomSchemeRegistration}),
        name_(std::move(name)),
        allowed_origins_(std::move(allowed_origins)) {}


  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return copy_out(name_, name); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override {
    if (!secure) return E_POINTER;
    *secure = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (!count || !origins) return E_POINTER;
    *count = 0;
    *origins = nullptr;
    // No origins is a valid answer, given as a zero count and a null array. The app scheme takes
    // this path, being registered with an empty list.
    if (allowed_origins_.empty()) return S_OK;
    auto* list = static_cast<LPWSTR*>(::CoTaskMemAlloc(allowed_origins_.size() * sizeof(LPWSTR)));
    if (!list) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < allowed_origins_.size(); ++i) {
      if (FAILED(copy_out(allowed_origins_[i], &list[i]))) {
        // Frees the strings copied so far, then the array: a failure at index 2 releases entries 0
        // and 1. The caller still sees the zero count and null array set above, because the
        // outputs are filled only after every copy succeeds.
        for (std::size_t j = 0; j < i; ++j) ::CoTaskMemFree(list[j]);
        ::CoTaskMemFree(list);
        return E_OUTOFMEMORY;
      }
    }
    *count = static_cast<UINT32>(allowed_origins_.size());
    *origins = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return E_NOTIMPL; }
  // URLs of the form scheme://localhost/path.
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has_authority) override {
    if (!has_authority) return E_POINTER;
    *has_authority = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return E_NOTIMPL; }

 private:
  std::wstring name_;
  std::vector<std::wstring> allowed_origins_;
};

// The scheme list belongs to the second interface, ICoreWebView2EnvironmentOptions4, which the
// runtime asks for separately; without it the custom schemes would go unregistered.
class EnvironmentOptions final
    : public ComObject<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
 public:
  EnvironmentOptions()
      : ComObject({&IID_ICoreWebView2EnvironmentOptions, &IID_ICoreWebView2EnvironmentOptions4}) {
    const std::wstring app_origin = *wide_from_utf8(config::app_origin());
    schemes_.push_back(ComPtr<ICoreWebView2CustomSchemeRegistration>::adopt(
        new SchemeRegistration(*wide_from_utf8(config::kAppScheme), {})));
    // To a page of the app scheme these two schemes are other origins, so its requests to them
    // need the app origin listed. Requests within the app scheme are same-origin and need no
    // entry.
    for (const auto scheme : {config::kCommandScheme, config::kLocalFileScheme}) {
      schemes_.push_back(ComPtr<ICoreWebView2CustomSchemeRegistration>::adopt(
          new SchemeRegistration(*wide_from_utf8(scheme), {app_origin})));
    }
  }


  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return copy_out(L"", value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  // Empty: the runtime follows the user's display language.
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(L"", value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  // With an older runtime installed, creating the environment fails instead of going on without
  // the custom schemes.
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copy_out(kOldestRuntime, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
    if (!count || !registrations) return E_POINTER;
    auto* list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        ::CoTaskMemAlloc(schemes_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (!list) return E_OUTOFMEMORY;
    // Every pointer handed out carries a reference of its own, which the caller releases, while
    // schemes_ keeps its own for later calls. Nothing can fail after the allocation, so there is
    // nothing to undo here.
    for (std::size_t i = 0; i < schemes_.size(); ++i) {
      list[i] = schemes_[i].get();
      list[i]->AddRef();
    }
    *count = static_cast<UINT32>(schemes_.size());
    *registrations = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
    return E_NOTIMPL;
  }

 private:
  // Filled only in the constructor, with three entries: the app scheme first, then the command and
  // local-file schemes.
  std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> environment_options() {
  return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions());
}

}  // namespace velira
