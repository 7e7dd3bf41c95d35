#include "host/win/ui_thread.h"

#include <windows.h>

#include <atomic>
#include <memory>

namespace velira {

namespace {

constexpr UINT kRunWork = WM_APP + 20;
std::atomic<HWND> queue_window{nullptr};

}  // namespace

void start_ui_thread_queue() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
    if (message == kRunWork) {
      std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lparam));
      (*work)();
      return 0;
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
  };
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"VeliraPdfUiWork";
  ::RegisterClassExW(&window_class);
  queue_window = ::CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   window_class.hInstance, nullptr);
}

void on_ui_thread(std::function<void()> work) {
  auto posted = std::make_unique<std::function<void()>>(std::move(work));
  if (::PostMessageW(queue_window.load(), kRunWork, 0, reinterpret_cast<LPARAM>(posted.get()))) posted.release();
}

}  // namespace velira
