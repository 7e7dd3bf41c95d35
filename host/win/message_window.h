#pragma once
// Window classes whose procedure hands every message to a C++ object held
// in the window's user data, and message-only windows (never shown, never
// enumerated) whose messages go to a C++ function: how other threads reach
// the UI thread's loop.

#include <windows.h>

#include <functional>

namespace velira {

class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  virtual LRESULT handle_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) = 0;
};

// Registers `class_name` once. Its windows are made with their
// MessageTarget* as the creation parameter.
void register_target_class(const wchar_t* class_name, HICON icon = nullptr, HBRUSH background = nullptr);
// The target a window of such a class was made with; null before and after.
MessageTarget* message_target(HWND hwnd);
// Detaches the target, for a window going away.
void forget_message_target(HWND hwnd);

using MessageHandler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Lives as long as the process; null when Windows could not make it.
HWND create_message_window(const wchar_t* class_name, MessageHandler handler);

}  // namespace velira
