#pragma once
// Replacing a file in one step: the new bytes go to a temporary sibling,
// which is flushed and renamed over the target, so a reader (or a power cut)
// sees either the old file or the complete new one. Bytes can arrive in any
// number of pieces, so a large save never has to sit in memory whole.
//
// How the file is written and renamed is the system's business: one source
// file per platform (atomic_save_posix.cpp, atomic_save_windows.cpp), picked
// by the build. Paths are UTF-8 on every system.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "host/core/result.h"

namespace velira {

// The system's message for an error code followed by " (os error N)": an
// errno value on POSIX systems ("No such file or directory (os error 2)"),
// a Win32 error code on Windows ("Access is denied. (os error 5)").
// Thread-safe.
std::string system_error_text(int code);

// The system's own text for `code` (or "Unknown error N" when it has none)
// without trailing blanks, then " (os error N)": how system_error_text
// dresses each platform's text.
std::string with_os_error_code(std::string system_text, int code);

// Refuses a `target` that cannot name a file at all, before the system is
// asked: an empty path gets the system's text for `not_found` (a temporary
// file would otherwise land in the working folder), a NUL byte its own.
Status usable_target(const std::string& target, int not_found);

class AtomicSave {
 public:
  // Prepares a save to `target`: resolves a symlinked target, refuses folders and targets the user may not write,
  // creates the temporary sibling (a leftover of an earlier save is replaced).
  static Result<std::unique_ptr<AtomicSave>> begin(const std::string& target);
  Status write(const void* data, std::size_t size);  // a failure removes the temporary file
  // Appends the first `length` bytes of `source` (read from its start), by
  // the file system's own copy where it has one. `source` is a C runtime
  // file descriptor open for reading (on Windows one of the C runtime's
  // descriptors, which stand for a HANDLE).
  Status copy_from(int source, std::uint64_t length);
  Status commit();  // flush, rename over target, flush folder
  ~AtomicSave();                        // removes the temporary file unless committed

  AtomicSave(const AtomicSave&) = delete;
  AtomicSave& operator=(const AtomicSave&) = delete;

  // The file the rename replaces (the target with its symbolic links
  // followed) and the temporary file beside it.
  const std::string& final_target() const { return target_; }
  const std::string& temporary_path() const { return temporary_; }

 private:
  // The open temporary file and what the platform tracks about it.
  struct File;

  AtomicSave(std::string target, std::string temporary, std::unique_ptr<File> file);
  // Closes and removes the temporary file, keeps `text` for later calls.
  Error fail(std::string text);
  // Closes and removes the temporary file, the platform's way.
  void discard_temporary();
  // Passes while the save is open; else why no more bytes may be added:
  // the failure kept, or a save already committed.
  Status still_open() const;

  std::string target_;
  std::string temporary_;
  std::unique_ptr<File> file_;
  std::optional<std::string> failed_;
  bool committed_ = false;
};

}  // namespace velira
