/*
 * Routes window messages to C++ objects. The pointer passed to CreateWindowExW is stored in the
 * window's user data at WM_NCCREATE, and later messages find their target there.
 */
#include "host/win/message_window.h"

namespace velira {

namespace {

class FunctionTarget final : public MessageTarget {
 public:
  explicit FunctionTarget(MessageHandler handler) : handler_(std::move(handler)) {}
  LRESULT handle_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override {
    return handler_(hwnd, message, wparam, lparam);
  }

 private:
  MessageHandler handler_;
};

}  // namespace

void register_target_class(const wchar_t* class_name, HICON icon, HBRUSH background) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Still null for messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, and again
    // after forget_message_target; Windows' default handling answers those.
    MessageTarget* target = message_target(hwnd);
    return target ? target->handle_message(hwnd, message, wparam, lparam)
                  : ::DefWindowProcW(hwnd, message, wparam, lparam);
  };
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.hIcon = icon;
  window_class.hIconSm = icon;
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = background;
  window_class.lpszClassName = class_name;
  // A second registration of the same class fails harmlessly.
  ::RegisterClassExW(&window_class);
}

MessageTarget* message_target(HWND hwnd) {
  return hwnd ? reinterpret_cast<MessageTarget*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
}

// Call this before a target is destroyed while its window lives on, or the next message would
// reach a dead object.
void forget_message_target(HWND hwnd) { ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0); }

HWND create_message_window(const wchar_t* class_name, MessageHandler handler) {
  register_target_class(class_name);
  // Never freed: the window lives as long as the process.
  auto* target = new FunctionTarget(std::move(handler));
  // The pointer travels as void* and is read back as a MessageTarget*, so it is cast to exactly
  // that type first.
  const HWND window = ::CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        ::GetModuleHandleW(nullptr), static_cast<MessageTarget*>(target));
  // After a failed creation no window refers to the target any more, so it is freed here.
  if (!window) delete target;
  return window;
}

}  // namespace velira
