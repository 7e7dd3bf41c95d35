/*
 * Brings work to the UI thread by posting a heap-allocated function to a message-only window,
 * whose handler takes ownership and runs it once.
 */
#include "host/win/ui_thread.h"

#include <windows.h>

#include <atomic>
#include <memory>

#include "host/win/message_window.h"

namespace velira {

namespace {

constexpr UINT kRunWork = WM_APP + 20;
std::atomic<HWND> queue_window{nullptr};

}  // namespace

void start_ui_thread_queue() {
  queue_window = create_message_window(L"VeliraPdfUiWork", [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != kRunWork) return ::DefWindowProcW(hwnd, message, wparam, lparam);
    std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lparam));
    (*work)();
    return LRESULT{0};
  });
}

void on_ui_thread(std::function<void()> work) {
  auto posted = std::make_unique<std::function<void()>>(std::move(work));
  // The queued message owns the work only once the post succeeds; otherwise the unique_ptr frees
  // it here.
  if (::PostMessageW(queue_window.load(), kRunWork, 0, reinterpret_cast<LPARAM>(posted.get()))) posted.release();
}

}  // namespace velira
