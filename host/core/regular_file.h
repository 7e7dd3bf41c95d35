#pragma once
// Opening a file a page asked to read. Never blocks on what is not a
// regular file (a FIFO, a device) and refuses it; refuses files whose size
// says nothing about their content (/proc, /sys), since the answer announces
// its length before the bytes are read. Per platform: regular_file_posix.cpp,
// regular_file_windows.cpp.

#include <cstdint>
#include <string>
#include <utility>

#include <sys/stat.h>

#include "host/core/unique_fd.h"

namespace velira {

struct OpenedFile {
  // Open for reading, blocking reads; empty on failure. A C runtime
  // descriptor: on Windows it stands for a HANDLE opened with every sharing
  // mode, so a save can still rename a new file over it.
  UniqueFd fd;
  std::uint64_t size = 0;
  int status = 200;        // HTTP status of a failure
  std::string error;       // text of a failure, naming the path
  std::string validator;   // names this version of the file (see file_validator)

  static OpenedFile failed(int status, std::string error) {
    OpenedFile result;
    result.status = status;
    result.error = std::move(error);
    return result;
  }
};

// How a refusal of a folder starts, before its path: the page tells the
// user "is a folder" instead of "missing" by it.
inline constexpr char kFolderText[] = "is a folder: ";

// Blocking file-system calls: run it off the event loop.
OpenedFile open_regular_file(const std::string& path);

// An HTTP entity tag for one version of a file: its device, inode, size and
// modification time (on Windows its volume, file index, size and last write
// time). A file replaced (a save renames a new file over it) or rewritten in
// place gets another tag, so readers that send it back in If-Match never
// mix bytes of two versions. POSIX systems only: on Windows the validator
// comes from the open file's handle.
std::string file_validator(const struct stat& info);

}  // namespace velira
