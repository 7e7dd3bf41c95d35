#pragma once
// Opening a file a page asked to read. Never blocks on what is not a
// regular file (a FIFO, a device) and refuses it; refuses files whose size
// says nothing about their content (/proc, /sys), since the answer announces
// its length before the bytes are read.

#include <cstdint>
#include <string>

#include "host/core/unique_fd.h"

namespace velira {

struct OpenedFile {
  UniqueFd fd;             // open for reading, blocking reads; empty on failure
  std::uint64_t size = 0;
  int status = 200;        // HTTP status of a failure
  std::string error;       // text of a failure, naming the path
};

// Blocking file-system calls: run it off the event loop.
OpenedFile open_regular_file(const std::string& path);

}  // namespace velira
