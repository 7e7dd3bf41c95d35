#pragma once
// Work that may block (reading a request body, writing a file, looking a
// path up) runs on a worker thread; what needs the event loop goes back to it.

#include <glib.h>

#include <functional>
#include <memory>

#include "host/gtk/guarded.h"

namespace velira {

// One worker thread that runs jobs in the order they were pushed.
class SerialQueue {
 public:
  SerialQueue() : pool_(g_thread_pool_new(run, nullptr, 1, FALSE, nullptr)) {}
  // Lets a job that is running finish before the process ends.
  ~SerialQueue() { g_thread_pool_free(pool_, FALSE, TRUE); }
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void push(std::function<void()> job) {
    g_thread_pool_push(pool_, new std::function<void()>(std::move(job)), nullptr);
  }

 private:
  static void run(gpointer data, gpointer) {
    const std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(data));
    guarded("queued job", *job);
  }

  GThreadPool* pool_;
};

// Runs `job` on the event loop's thread, after what is already queued there.
inline void on_event_loop(std::function<void()> job) {
  g_main_context_invoke(nullptr, [](gpointer data) -> gboolean {
    const std::unique_ptr<std::function<void()>> queued(static_cast<std::function<void()>*>(data));
    guarded("event-loop job", *queued);
    return G_SOURCE_REMOVE;
  }, new std::function<void()>(std::move(job)));
}

}  // namespace velira
