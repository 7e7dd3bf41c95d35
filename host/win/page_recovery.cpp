#include "host/win/page_recovery.h"

#include <commctrl.h>

#include "config/app_config.h"
#include "host/core/wide_text_windows.h"
#include "host/win/com_object.h"
#include "host/win/ui_thread.h"

namespace velira {

namespace {

std::int64_t now_us() { return static_cast<std::int64_t>(::GetTickCount64()) * 1000; }

// A page that keeps crashing is not reloaded for ever: the user decides.
bool user_chooses_reload(HWND owner) {
  constexpr int kReload = 100;
  constexpr int kClose = 101;
  const TASKDIALOG_BUTTON buttons[] = {{kReload, L"&Reload"}, {kClose, L"&Close Window"}};
  const std::wstring title = wide_from_utf8(config::kProductName).value_or(L"Velira PDF");
  TASKDIALOGCONFIG dialog{};
  dialog.cbSize = sizeof(dialog);
  dialog.hwndParent = owner;
  dialog.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  dialog.pszWindowTitle = title.c_str();
  dialog.pszMainIcon = TD_WARNING_ICON;
  dialog.pszMainInstruction = L"The viewer stopped working again";
  dialog.pszContent =
      L"Its page crashed twice within a minute. Reload it to get your tabs and bookmark edits back, or close the "
      L"window.";
  dialog.cButtons = 2;
  dialog.pButtons = buttons;
  dialog.nDefaultButton = kReload;
  int pressed = 0;
  if (FAILED(::TaskDialogIndirect(&dialog, &pressed, nullptr, nullptr))) return true;
  // Escape or closing the box: a blank window helps no one either.
  return pressed != kClose;
}

}  // namespace

void recover_page(HWND hwnd, const std::function<void(AppWindow&)>& bring_back) {
  AppWindow* shown = AppWindow::from_hwnd(hwnd);
  if (!shown) return;
  if (shown->recovery().crashed(now_us()) == PageRecovery::Step::Ask) {
    if (!user_chooses_reload(hwnd)) {
      ::DestroyWindow(hwnd);
      return;
    }
    // The box ran a loop of its own: the window may have gone meanwhile.
    shown = AppWindow::from_hwnd(hwnd);
    if (!shown) return;
    shown->recovery().reload_chosen();
  }
  bring_back(*shown);
}

void watch_page_process(AppWindow& window, std::function<void()> browser_gone) {
  const HWND hwnd = window.hwnd();
  on_event(window.web_view(), &ICoreWebView2::add_ProcessFailed, IID_ICoreWebView2ProcessFailedEventHandler,
      [hwnd, browser_gone](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        args->get_ProcessFailedKind(&kind);
        const bool browser = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
        if (!browser && kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED &&
            kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
          return S_OK;
        }
        if (AppWindow* gone = AppWindow::from_hwnd(hwnd)) gone->page_process_gone();
        // Not from inside the event: recovery may run a box with a
        // loop of its own, or close this web view.
        if (browser) {
          on_ui_thread(browser_gone);
          return S_OK;
        }
        on_ui_thread([hwnd] {
          recover_page(hwnd, [](AppWindow& shown) {
            if (shown.web_view()) shown.web_view()->Reload();
          });
        });
        return S_OK;
      });
}

}  // namespace velira
