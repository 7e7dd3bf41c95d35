#pragma once
// One worker thread that runs jobs in the order they were pushed: work
// that may block (reading a request body, writing a file, looking a path
// up) stays off the UI thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace velira {

class SerialWorker {
 public:
  SerialWorker();
  // Lets a job that is running finish; jobs still queued are dropped.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void push(std::function<void()> job);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace velira
