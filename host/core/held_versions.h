#pragma once
// The versions of local files that pages have started reading, each kept
// open. A ranged reader asks the host for the bytes it has not read yet,
// and a save of its edits copies the loaded bytes from the file: when
// another program has meanwhile replaced or deleted the file, the version
// the page loaded is still here to copy from, so the edits can still be
// written (to another file). Only the most recent few are kept, so a file
// deleted from the disk gives its space back after a while.

#include <cstddef>
#include <list>
#include <mutex>
#include <string>

#include "host/core/unique_fd.h"

namespace velira {

class HeldVersions {
 public:
  static constexpr std::size_t kDefaultCapacity = 8;

  explicit HeldVersions(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  // Keeps a descriptor of its own for `fd`, the version `validator` of
  // `path`. Holding the same version again only marks it recent.
  void hold(const std::string& path, const std::string& validator, int fd);

  // A new descriptor for that version, read from its start; empty when it
  // is not held.
  UniqueFd open(const std::string& path, const std::string& validator) const;

 private:
  struct Held {
    std::string path;
    std::string validator;
    UniqueFd fd;
  };

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::list<Held> held_;  // most recent first
};

}  // namespace velira
