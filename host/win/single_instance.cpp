#include "host/win/single_instance.h"

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "host/core/atomic_save.h"
#include "host/core/wide_text_windows.h"
#include "host/win/instance_names.h"

namespace velira {

namespace {

// Other users cannot write to the pipe: a pipe's default access gives
// them read only.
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

enum class Io { Done, Failed, Late };

// Runs one read or write on `pipe` (opened for overlapped I/O) and waits
// for it a few seconds at most; a late one is cancelled. `done` is the
// bytes it moved.
template <typename Start>
Io in_time(HANDLE pipe, DWORD& done, Start start) {
  constexpr DWORD kAnswerTime = 5000;
  UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return Io::Failed;
  OVERLAPPED io{};
  io.hEvent = event.get();
  if (!start(&io) && ::GetLastError() != ERROR_IO_PENDING) return Io::Failed;
  if (::WaitForSingleObject(event.get(), kAnswerTime) != WAIT_OBJECT_0) {
    ::CancelIoEx(pipe, &io);
    ::GetOverlappedResult(pipe, &io, &done, TRUE);  // the cancelled call is over before `io` goes
    return Io::Late;
  }
  return ::GetOverlappedResult(pipe, &io, &done, FALSE) ? Io::Done : Io::Failed;
}

}  // namespace

std::optional<SingleInstance> SingleInstance::claim() {
  UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, instance_mutex_name().c_str()));
  if (mutex && ::GetLastError() == ERROR_ALREADY_EXISTS) return std::nullopt;
  // Without a mutex (an odd system) this launch runs on its own.
  return SingleInstance(std::move(mutex));
}

Status SingleInstance::hand_over(const LaunchMessage& message) {
  const std::wstring name = instance_pipe_name();
  const std::string text = encode_launch_message(message);
  // The first instance may still be starting: its pipe comes a moment
  // after its mutex.
  constexpr int kAttempts = 100;
  constexpr DWORD kPause = 50;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    UniqueHandle pipe(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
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
    // A first instance that hangs must not hang this launch too.
    DWORD written = 0;
    const Io sent = in_time(pipe.get(), written, [&](OVERLAPPED* io) {
      return ::WriteFile(pipe.get(), text.data(), static_cast<DWORD>(text.size()), nullptr, io);
    });
    char answer = 0;
    DWORD read = 0;
    const Io answered = sent != Io::Done ? sent : in_time(pipe.get(), read, [&](OVERLAPPED* io) {
      return ::ReadFile(pipe.get(), &answer, 1, nullptr, io);
    });
    if (answered == Io::Late) return Error{"the running Velira PDF does not answer"};
    if (answered != Io::Done || written != text.size() || read != 1 || answer != kTaken) {
      return Error{"the running Velira PDF did not take the files"};
    }
    return {};
  }
  return Error{"the running Velira PDF does not answer"};
}

void SingleInstance::listen(HWND window, UINT message_id) {
  std::thread(serve_launches, instance_pipe_name(), window, message_id).detach();
}

std::unique_ptr<LaunchMessage> take_posted_launch(LPARAM lparam) {
  return std::unique_ptr<LaunchMessage>(reinterpret_cast<LaunchMessage*>(lparam));
}

}  // namespace velira
