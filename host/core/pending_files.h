#pragma once
// Launch paths the page has not taken yet: the first launch's, then each
// later launch's, in argument order.

#include <mutex>
#include <string>
#include <vector>

namespace velira {

class PendingFiles {
 public:
  explicit PendingFiles(std::vector<std::string> initial = {}) : files_(std::move(initial)) {}

  void append(const std::vector<std::string>& paths);
  // Every pending path, in order; the list is empty afterwards.
  std::vector<std::string> drain();

 private:
  std::mutex mutex_;
  std::vector<std::string> files_;
};

}  // namespace velira

#include "host/core/commands.h"

namespace velira {

// `pending_files`: replies with every pending path and empties the list.
void add_pending_files_command(RouteTable& routes, PendingFiles& pending);

}  // namespace velira
