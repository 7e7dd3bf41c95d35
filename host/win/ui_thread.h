#pragma once
// Work that must run on the UI thread (WebView2 calls, windows), posted
// from any thread. start() once on the UI thread before the first post.

#include <functional>

namespace velira {

void start_ui_thread_queue();
// Runs `work` on the UI thread's message loop; dropped when the loop is gone.
void on_ui_thread(std::function<void()> work);

}  // namespace velira
