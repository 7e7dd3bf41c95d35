#pragma once
// One running Velira per user session. The first launch claims a named
// mutex and listens on a named pipe; a later launch finds the mutex taken
// and hands its arguments and working directory over the pipe, then exits.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/core/launch_message.h"
#include "host/core/result.h"
#include "host/core/unique_handle_windows.h"

namespace velira {

class SingleInstance {
 public:
  // The instance of this session, or nothing when another launch holds it.
  static std::optional<SingleInstance> claim();

  // Sends `message` to the running instance and waits until it took it;
  // fails when none took it within a few seconds.
  static Status hand_over(const LaunchMessage& message);

  // Listens for later launches on a thread of its own; each message that
  // arrives is posted to `window` as `message_id` with the LaunchMessage*
  // in lParam, which the window takes over (take_posted_launch).
  void listen(HWND window, UINT message_id);

 private:
  explicit SingleInstance(UniqueHandle mutex) : mutex_(std::move(mutex)) {}
  UniqueHandle mutex_;
};

// The message a listening instance posted; call once per posted message.
std::unique_ptr<LaunchMessage> take_posted_launch(LPARAM lparam);

}  // namespace velira
