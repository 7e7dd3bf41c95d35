#pragma once
// A message-only window (never shown, never enumerated) whose messages go
// to a C++ function: how other threads reach the UI thread's loop.

#include <windows.h>

#include <functional>

namespace velira {

using MessageHandler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Lives as long as the process; null when Windows could not make it.
HWND create_message_window(const wchar_t* class_name, MessageHandler handler);

}  // namespace velira
