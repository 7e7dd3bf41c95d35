/*
 * Runs queued jobs one at a time on a single thread, sharing the queue and the stop flag under one
 * mutex. The lock is released before a job runs, so a job may itself push.
 */
#include "host/win/serial_worker.h"

#include <cstdio>
#include <exception>

namespace velira {

// The thread can start here because thread_ is declared last: the members run() uses already
// exist.
SerialWorker::SerialWorker() : thread_([this] { run(); }) {}

SerialWorker::~SerialWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_one();
  thread_.join();
}

void SerialWorker::push(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void SerialWorker::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // A job that throws is a fault of its own; the worker goes on.
    try {
      job();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "velira-pdf: a queued job failed: %s\n", error.what());
    }
  }
}

}  // namespace velira
