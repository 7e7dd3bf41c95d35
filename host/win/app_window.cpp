/*
 * Makes a native window, fills it with a WebView2 and passes messages and events between the two.
 * create returns once the native window stands; the web view comes later through a completion
 * handler, so controller_ and web_view_ are null at first, and again during replace_web_view, and
 * resizing, focus and emit check for that. Callbacks keep the HWND and look the object up with
 * from_hwnd, because the object deletes itself on WM_NCDESTROY. A close by the user goes through
 * ask_page_to_close, while destroy_soon skips the question.
 */
#include "host/win/app_window.h"

#include <cstdio>

#include "host/core/app_navigation.h"
#include "host/core/page_scripts.h"
#include "host/core/wide_text_windows.h"
#include "host/win/com_object.h"
#include "host/win/dark_frame.h"
#include "host/win/message_window.h"
#include "host/win/resource_ids.h"

namespace velira {

std::string_view velira_bridge_script();

namespace {

constexpr wchar_t kWindowClass[] = L"VeliraPdfWindow";
// Posted to itself: destroys the window after the message that asked for it.
constexpr UINT kDestroySoon = WM_APP + 1;

void register_window_class() {
  static const bool registered = [] {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    register_target_class(kWindowClass, ::LoadIconW(instance, MAKEINTRESOURCEW(VELIRA_APP_ICON)),
                          reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    return true;
  }();
  (void)registered;
}

// Text that is not valid UTF-8 becomes an empty string rather than an error.
std::wstring wide(std::string_view text) { return wide_from_utf8(text).value_or(std::wstring()); }

}  // namespace

AppWindow* AppWindow::create(const WindowEnvironment& environment, const config::WindowSettings& settings) {
  register_window_class();
  auto* self = new AppWindow(settings);
  self->closed_ = environment.closed;
  DWORD style = WS_OVERLAPPEDWINDOW;
  if (!settings.resizable) style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
  // The size is the page's, in logical pixels: scaled to the system's DPI
  // here, and to the monitor's when the window moves (WM_DPICHANGED).
  const UINT dpi = ::GetDpiForSystem();
  // A width of 1000 at 144 DPI becomes 1000 * 144 / 96 = 1500 client pixels. The adjustment below
  // then grows the rectangle outwards by the frame, which makes left and top negative, so the
  // window's size is right minus left and bottom minus top.
  RECT frame{0, 0, ::MulDiv(settings.width, dpi, 96), ::MulDiv(settings.height, dpi, 96)};
  ::AdjustWindowRectExForDpi(&frame, style, FALSE, 0, dpi);
  const HWND hwnd = ::CreateWindowExW(0, kWindowClass, wide(settings.title).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                                      frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                      ::GetModuleHandleW(nullptr), static_cast<MessageTarget*>(self));
  if (!hwnd) {
    delete self;
    return nullptr;
  }
  self->hwnd_ = hwnd;
  follow_app_theme(hwnd);
  ::ShowWindow(hwnd, SW_SHOWNORMAL);
  ::UpdateWindow(hwnd);
  // Starts the web view without waiting for it; web_view() is still null when the caller gets the
  // window.
  self->create_web_view(environment);
  return self;
}

// Null when the handle has no target or one of another type, which is how a late callback learns
// that its window is gone.
AppWindow* AppWindow::from_hwnd(HWND hwnd) { return dynamic_cast<AppWindow*>(message_target(hwnd)); }

void AppWindow::create_web_view(const WindowEnvironment& environment) {
  // The handler runs after this function has returned, so it captures copies and not the object or
  // the caller's environment.
  const HWND hwnd = hwnd_;
  const std::string url = url_;
  auto attachments = environment.attachments;
  const bool developer_extras = environment.developer_extras;
  const auto done = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::adopt(
      make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
          IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
          [hwnd, url, attachments, developer_extras](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
            AppWindow* self = from_hwnd(hwnd);
            if (!self) return S_OK;  // closed while the view was being made
            if (FAILED(result) || !controller) {
              std::fprintf(stderr, "velira-pdf: the web view of the window %s could not be made (0x%08lx)\n",
                           self->label_.c_str(), static_cast<unsigned long>(result));
              ::DestroyWindow(hwnd);
              return S_OK;
            }
            self->controller_ = ComPtr<ICoreWebView2Controller>::retain(controller);
            controller->get_CoreWebView2(self->web_view_.put());
            self->set_up_web_view(developer_extras);
            for (const auto& attach : attachments) attach(*self);
            self->fit_web_view();
            // The bridge script and the event handlers have to be in place before the first page
            // starts to load, so this comes last.
            self->web_view_->Navigate(wide(url).c_str());
            return S_OK;
          }));
  environment.web_environment->CreateCoreWebView2Controller(hwnd_, done.get());
}

void AppWindow::set_up_web_view(bool developer_extras) {
  ComPtr<ICoreWebView2Settings> settings;
  if (SUCCEEDED(web_view_->get_Settings(settings.put()))) {
    settings->put_AreDevToolsEnabled(developer_extras ? TRUE : FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);  // Ctrl+wheel zooms the page's view, not the web view
  }
  // Registered for documents created from now on, and run before the page's own scripts.
  web_view_->AddScriptToExecuteOnDocumentCreated(wide(velira_bridge_script()).c_str(), nullptr);

  const HWND hwnd = hwnd_;
  // Pages stay on the app scheme; outside links go through the URL opener.
  on_event(web_view_.get(), &ICoreWebView2::add_NavigationStarting, IID_ICoreWebView2NavigationStartingEventHandler,
      [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
        CoTaskMemory<wchar_t> uri;
        args->get_Uri(uri.put());
        const auto text = uri.get() ? utf8_from_wide(uri.get()) : std::nullopt;
        // A URI that is missing or does not convert to UTF-8 is cancelled like an outside one.
        if (!text || !stays_on_app(*text)) args->put_Cancel(TRUE);
        return S_OK;
      });
  // window.open and the like: no new web view, ever.
  on_event(web_view_.get(), &ICoreWebView2::add_NewWindowRequested, IID_ICoreWebView2NewWindowRequestedEventHandler,
      [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
        args->put_Handled(TRUE);
        return S_OK;
      });
  // window.close() from page script takes the same way as the close button.
  on_event(web_view_.get(), &ICoreWebView2::add_WindowCloseRequested, IID_ICoreWebView2WindowCloseRequestedEventHandler,
      [hwnd](ICoreWebView2*, IUnknown*) -> HRESULT {
        ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
        return S_OK;
      });
  on_event(web_view_.get(), &ICoreWebView2::add_NavigationCompleted, IID_ICoreWebView2NavigationCompletedEventHandler,
      [hwnd](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) -> HRESULT {
        if (AppWindow* self = from_hwnd(hwnd)) self->web_process_gone_ = false;
        return S_OK;
      });
}

void AppWindow::replace_web_view(const WindowEnvironment& environment) {
  if (controller_) controller_->Close();
  // With both pointers null until the new view is ready, a resize or an event does nothing and a
  // close request destroys the window at once.
  controller_ = {};
  web_view_ = {};
  create_web_view(environment);
}

void AppWindow::page_process_gone() {
  web_process_gone_ = true;
  // A question the dead page left open must not count against the next page, whose first close
  // request would otherwise close the window unasked.
  close_asked_ = false;
}

void AppWindow::fit_web_view() {
  // WM_SIZE can arrive before the controller exists; the completion handler calls this again once
  // it does.
  if (!controller_) return;
  RECT bounds{};
  ::GetClientRect(hwnd_, &bounds);
  controller_->put_Bounds(bounds);
}

void AppWindow::emit(std::string_view event, const nlohmann::json& payload) {
  if (web_view_) web_view_->ExecuteScript(wide(host_event_script(event, payload)).c_str(), nullptr);
}

void AppWindow::destroy_soon() { ::PostMessageW(hwnd_, kDestroySoon, 0, 0); }

void AppWindow::restore_and_focus() {
  // SW_RESTORE would also shrink a maximised window, so it is used on a minimised one only.
  if (::IsIconic(hwnd_)) ::ShowWindow(hwnd_, SW_RESTORE);
  ::SetForegroundWindow(hwnd_);
  if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

// A page that cannot answer never holds the window: when its process is
// gone, or when the user asks again while the first question is still
// unanswered, the window closes at once.
bool AppWindow::ask_page_to_close() {
  if (!web_view_ || web_process_gone_ || close_asked_) return false;
  close_asked_ = true;
  const HWND hwnd = hwnd_;
  const auto answer = ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>::adopt(
      make_callback<ICoreWebView2ExecuteScriptCompletedHandler>(
          IID_ICoreWebView2ExecuteScriptCompletedHandler, [hwnd](HRESULT result, LPCWSTR json) -> HRESULT {
            AppWindow* self = from_hwnd(hwnd);
            if (!self) return S_OK;
            self->close_asked_ = false;
            // True from the page: its handlers run and it destroys the
            // window itself unless one of them prevents it.
            const bool page_decides = SUCCEEDED(result) && json && std::wstring_view(json) == L"true";
            // The result arrives as JSON, so the boolean true is the bare text true. A failed
            // script, a null result or another value means that no page takes over, and the window
            // goes now.
            if (!page_decides) ::DestroyWindow(hwnd);
            return S_OK;
          }));
  const std::wstring script = wide(kCloseRequestScript);
  // If the script does not start, the handler will not run, so the flag is cleared here and the
  // caller closes the window.
  if (FAILED(web_view_->ExecuteScript(script.c_str(), answer.get()))) {
    close_asked_ = false;
    return false;
  }
  return true;
}

LRESULT AppWindow::handle_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (is_theme_change(message, lparam)) follow_app_theme(hwnd);
  switch (message) {
    case WM_SIZE:
      fit_web_view();
      return 0;
    case WM_DPICHANGED: {
      // Windows proposes a rectangle that suits the new DPI; the resize brings a WM_SIZE, which
      // refits the web view.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SETFOCUS:
      if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return 0;
    case WM_CLOSE:
      // DefWindowProcW would destroy the window without asking the page.
      if (!ask_page_to_close()) ::DestroyWindow(hwnd);
      return 0;
    case kDestroySoon:
      ::DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      // The object is still whole here, so closed_ may read it; deletion waits for WM_NCDESTROY.
      if (controller_) controller_->Close();
      if (closed_) closed_(*this);
      return 0;
    case WM_NCDESTROY:
      // This is the last message a window gets. The handle is detached first, so from_hwnd does
      // not find freed memory, and no member may be touched after the delete.
      forget_message_target(hwnd);
      delete this;
      return 0;
    default:
      return ::DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace velira
