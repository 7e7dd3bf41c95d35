#include "host/win/thread_pool.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <memory>

namespace velira {

void run_in_thread_pool(std::function<void()> work) {
  auto posted = std::make_unique<std::function<void()>>(std::move(work));
  const auto run = [](PTP_CALLBACK_INSTANCE, void* context) {
    const std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(context));
    // A job that throws is a fault of its own; the pool goes on.
    try {
      (*job)();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "velira-pdf: a pooled job failed: %s\n", error.what());
    }
  };
  if (::TrySubmitThreadpoolCallback(run, posted.get(), nullptr)) {
    posted.release();
  } else {
    std::fprintf(stderr, "velira-pdf: the thread pool refused a job (error %lu)\n", ::GetLastError());
  }
}

}  // namespace velira
