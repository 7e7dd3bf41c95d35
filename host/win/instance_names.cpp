/*
 * Builds both names from the configured identifier, so processes of one session arrive at the same
 * pair.
 */
#include "host/win/instance_names.h"

#include <windows.h>

#include "config/app_config.h"
#include "host/core/wide_text_windows.h"

namespace velira {

namespace {

// Dereferenced without a check, so kIdentifier must be valid UTF-8.
std::wstring identifier() { return *wide_from_utf8(config::kIdentifier); }

}  // namespace

std::wstring instance_mutex_name() { return L"Local\\" + identifier(); }

std::wstring instance_pipe_name() {
  DWORD session = 0;
  ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
  return L"\\\\.\\pipe\\" + identifier() + L"-" + std::to_wstring(session);
}

}  // namespace velira
