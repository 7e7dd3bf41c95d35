#pragma once
// Work that may block for a while (opening a file on a hung share, starting
// a URL's handler, looking a path up) runs on the system's thread pool:
// one slow job never holds up the others, and no thread is left behind.

#include <functional>

namespace velira {

// Runs `work` on a pool thread; dropped, with a report, when the pool
// cannot take it.
void run_in_thread_pool(std::function<void()> work);

}  // namespace velira
