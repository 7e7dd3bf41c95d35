#include "host/win/file_drops.h"

#include <string>
#include <vector>

#include "config/app_config.h"
#include "host/core/local_files.h"
#include "host/core/page_scripts.h"
#include "host/core/wide_text_windows.h"
#include "host/win/app_window.h"
#include "host/win/com_object.h"

namespace velira {

std::string_view velira_file_drops_script();

namespace {

std::optional<std::string> owned_text(CoTaskMemory<wchar_t>& text) {
  return text.get() ? utf8_from_wide(text.get()) : std::nullopt;
}

// The paths of the files a drop handed over. Only File objects of a real
// drop (or a file input) carry one: those a script makes have none.
std::vector<std::string> dropped_paths(ICoreWebView2WebMessageReceivedEventArgs* args) {
  std::vector<std::string> paths;
  const auto with_objects = ComPtr<ICoreWebView2WebMessageReceivedEventArgs>::retain(args)
                                .query<ICoreWebView2WebMessageReceivedEventArgs2>(
                                    IID_ICoreWebView2WebMessageReceivedEventArgs2);
  ComPtr<ICoreWebView2ObjectCollectionView> objects;
  UINT32 count = 0;
  if (!with_objects || FAILED(with_objects->get_AdditionalObjects(objects.put())) || !objects ||
      FAILED(objects->get_Count(&count))) {
    return paths;
  }
  for (UINT32 i = 0; i < count; ++i) {
    ComPtr<IUnknown> object;
    if (FAILED(objects->GetValueAtIndex(i, object.put()))) continue;
    const auto file = object.query<ICoreWebView2File>(IID_ICoreWebView2File);
    CoTaskMemory<wchar_t> path;
    if (!file || FAILED(file->get_Path(path.put()))) continue;
    // A path that is not Unicode text cannot reach the page.
    if (auto text = owned_text(path); text && !text->empty()) paths.push_back(std::move(*text));
  }
  return paths;
}

}  // namespace

void take_file_drops(AppWindow& window, PathGrants& grants) {
  ICoreWebView2* view = window.web_view();
  ComPtr<ICoreWebView2Settings> settings;
  if (SUCCEEDED(view->get_Settings(settings.put()))) settings->put_IsWebMessageEnabled(TRUE);
  view->AddScriptToExecuteOnDocumentCreated(wide_from_utf8(velira_file_drops_script()).value_or(L"").c_str(), nullptr);
  const HWND hwnd = window.hwnd();
  on_event(view, &ICoreWebView2::add_WebMessageReceived, IID_ICoreWebView2WebMessageReceivedEventHandler,
      [hwnd, &grants](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
        // Our own pages only: the navigation lock keeps others out, and this says so here too.
        CoTaskMemory<wchar_t> source;
        CoTaskMemory<wchar_t> message;
        if (FAILED(args->get_Source(source.put())) || FAILED(args->TryGetWebMessageAsString(message.put()))) {
          return S_OK;
        }
        const auto page = owned_text(source);
        const auto text = owned_text(message);
        if (!page || !page->starts_with(config::app_origin() + "/") || !text) return S_OK;
        const auto drop = reported_file_drop(*text);
        AppWindow* target = AppWindow::from_hwnd(hwnd);
        if (!drop || !target) return S_OK;
        const auto paths = dropped_paths(args);
        // The user handed these files over: the page may read them.
        grants.grant_read(paths);
        target->emit(kDragDropEvent, file_drop_payload(paths, drop->x, drop->y));
        return S_OK;
      });
}

}  // namespace velira
