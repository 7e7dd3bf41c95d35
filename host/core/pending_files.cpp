/*
 * Hands launch paths to the page's command exactly once: append and drain take the same lock, so a
 * path added during a drain lands in the next reply.
 */
#include "host/core/pending_files.h"

namespace velira {

void PendingFiles::append(const std::vector<std::string>& paths) {
  std::lock_guard lock(mutex_);
  files_.insert(files_.end(), paths.begin(), paths.end());
}

std::vector<std::string> PendingFiles::drain() {
  std::lock_guard lock(mutex_);
  return std::exchange(files_, {});
}

}  // namespace velira

namespace velira {

// `pending` is captured by reference, so it must outlive the command.
void add_pending_files_command(RouteTable& routes, PendingFiles& pending) {
  routes.add_command("pending_files", [&pending](const Call&, ReplyPtr reply) {
    reply->resolve(nlohmann::json(pending.drain()));
  });
}

}  // namespace velira
