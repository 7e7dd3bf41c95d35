// A stand-in for a first instance that hangs, for tests/windows/host.test.mjs:
// it holds the single-instance mutex and, with "accept", takes later
// launches' connections on the pipe and reads their message but never
// answers ("mutex" leaves the pipe out). It prints "ready" once it holds
// them and exits when its standard input closes.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "host/core/unique_handle_windows.h"
#include "host/win/instance_names.h"

namespace {

void accept_and_stay_silent(HANDLE pipe) {
  for (;;) {
    if (!::ConnectNamedPipe(pipe, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) return;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) || ::GetLastError() == ERROR_MORE_DATA) {
    }
    ::DisconnectNamedPipe(pipe);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool accept = argc > 1 && std::strcmp(argv[1], "accept") == 0;
  velira::UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, velira::instance_mutex_name().c_str()));
  if (!mutex || ::GetLastError() == ERROR_ALREADY_EXISTS) return 2;
  velira::UniqueHandle pipe;
  if (accept) {
    pipe = velira::UniqueHandle(::CreateNamedPipeW(velira::instance_pipe_name().c_str(), PIPE_ACCESS_DUPLEX,
                                                   PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 65536,
                                                   65536, 0, nullptr));
    if (!pipe) return 2;
    std::thread(accept_and_stay_silent, pipe.get()).detach();
  }
  std::puts("ready");
  std::fflush(stdout);
  char ignored[64];
  while (std::fread(ignored, 1, sizeof ignored, stdin) > 0) {
  }
  std::_Exit(0);
}
