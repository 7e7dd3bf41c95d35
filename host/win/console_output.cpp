/*
 * Gives stdout and stderr somewhere to go by borrowing the parent process's console, reopening
 * only a stream that has no usable handle of its own.
 */
#include "host/win/console_output.h"

#include <windows.h>

#include <cstdio>

namespace velira {

namespace {

bool has_handle(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void attach_parent_console() {
  const bool out = has_handle(STD_OUTPUT_HANDLE);
  const bool err = has_handle(STD_ERROR_HANDLE);
  if (out && err) return;
  // When the parent has no console this fails, and both streams stay as they were.
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
  FILE* ignored = nullptr;
  if (!out) ::freopen_s(&ignored, "CONOUT$", "w", stdout);
  if (!err) ::freopen_s(&ignored, "CONOUT$", "w", stderr);
}

}  // namespace velira
