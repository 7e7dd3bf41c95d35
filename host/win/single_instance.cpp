#include "host/win/single_instance.h"

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "config/app_config.h"
#include "host/core/atomic_save.h"
#include "host/core/wide_text_windows.h"

namespace velira {

namespace {

// Per user and session: the session's own mutex namespace, and a pipe
// name with the session id (pipe names are machine-wide). Other users
// cannot write to the pipe: a pipe's default access gives them read only.
std::wstring identifier() { return *wide_from_utf8(config::kIdentifier); }

std::wstring mutex_name() { return L"Local\\" + identifier(); }

std::wstring pipe_name() {
  DWORD session = 0;
  ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
  return L"\\\\.\\pipe\\" + identifier() + L"-" + std::to_wstring(session);
}

constexpr DWORD kPipeBufferBytes = 64 * 1024;
constexpr char kTaken = '1';

// Reads one whole message from `pipe` (message mode), up to the limit.
std::optional<std::string> read_message(HANDLE pipe) {
  std::string text;
  std::vector<char> buffer(kPipeBufferBytes);
  for (;;) {
    DWORD read = 0;
    const BOOL done = ::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr);
    text.append(buffer.data(), read);
    if (text.size() > kMaxLaunchMessageBytes) return std::nullopt;
    if (done) return text;
    if (::GetLastError() != ERROR_MORE_DATA) return std::nullopt;
  }
}

void serve_launches(const std::wstring& name, HWND window, UINT message_id) {
  bool first = true;
  for (;;) {
    // The first pipe instance is this process's own: a program that made
    // one before us would be talking to later launches in our place.
    const DWORD open_mode = PIPE_ACCESS_DUPLEX | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    UniqueHandle pipe(::CreateNamedPipeW(name.c_str(), open_mode,
                                         PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT |
                                             PIPE_REJECT_REMOTE_CLIENTS,
                                         PIPE_UNLIMITED_INSTANCES, kPipeBufferBytes, kPipeBufferBytes, 0, nullptr));
    if (!pipe) {
      std::fprintf(stderr, "velira-pdf: later launches cannot reach this window: %s\n",
                   system_error_text(::GetLastError()).c_str());
      return;
    }
    first = false;
    if (!::ConnectNamedPipe(pipe.get(), nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) continue;
    const auto text = read_message(pipe.get());
    auto message = text ? decode_launch_message(*text) : std::nullopt;
    if (message) {
      auto posted = std::make_unique<LaunchMessage>(std::move(*message));
      if (::PostMessageW(window, message_id, 0, reinterpret_cast<LPARAM>(posted.get()))) {
        posted.release();
        DWORD written = 0;
        ::WriteFile(pipe.get(), &kTaken, 1, &written, nullptr);
        ::FlushFileBuffers(pipe.get());
      }
    }
    ::DisconnectNamedPipe(pipe.get());
  }
}

}  // namespace

std::optional<SingleInstance> SingleInstance::claim() {
  UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, mutex_name().c_str()));
  if (mutex && ::GetLastError() == ERROR_ALREADY_EXISTS) return std::nullopt;
  // Without a mutex (an odd system) this launch runs on its own.
  return SingleInstance(std::move(mutex));
}

bool SingleInstance::hand_over(const LaunchMessage& message, std::string& error) {
  const std::wstring name = pipe_name();
  const std::string text = encode_launch_message(message);
  // The first instance may still be starting: its pipe comes a moment
  // after its mutex.
  constexpr int kAttempts = 100;
  constexpr DWORD kPause = 50;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    UniqueHandle pipe(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (!pipe) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_PIPE_BUSY) {
        ::WaitNamedPipeW(name.c_str(), kPause);
      } else {
        ::Sleep(kPause);
      }
      continue;
    }
    DWORD mode = PIPE_READMODE_MESSAGE;
    ::SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr);
    DWORD written = 0;
    if (!::WriteFile(pipe.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size()) {
      error = "the running Velira PDF did not take the files: " + system_error_text(::GetLastError());
      return false;
    }
    char answer = 0;
    DWORD read = 0;
    if (!::ReadFile(pipe.get(), &answer, 1, &read, nullptr) || read != 1 || answer != kTaken) {
      error = "the running Velira PDF did not take the files";
      return false;
    }
    return true;
  }
  error = "the running Velira PDF does not answer";
  return false;
}

void SingleInstance::listen(HWND window, UINT message_id) {
  std::thread(serve_launches, pipe_name(), window, message_id).detach();
}

std::unique_ptr<LaunchMessage> take_posted_launch(LPARAM lparam) {
  return std::unique_ptr<LaunchMessage>(reinterpret_cast<LaunchMessage*>(lparam));
}

}  // namespace velira
