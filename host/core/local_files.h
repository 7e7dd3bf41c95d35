#pragma once
// Which local files pages may reach: the path a local-file URL names, and
// the paths the user handed to the program (read) or chose as a save
// target (write). Paths compare exactly as the host received them.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/atomic_save.h"
#include "host/core/commands.h"

namespace velira {

// The absolute path the path part of a local-file URL names: "/" then the
// percent-encoded path ("/%2Ftmp%2Fa.pdf", on Windows "/C%3A%5CDocs%5Ca.pdf"),
// or the path written plainly ("/tmp/a.pdf", "/C:/Docs/a.pdf"). Nothing for
// an empty path or one holding a NUL byte, and on Windows for a path that
// is not absolute. Per platform: local_paths_*.cpp.
std::optional<std::string> local_file_path(std::string_view url_path);

class PathGrants {
 public:
  void grant_read(const std::vector<std::string>& paths);
  // Writing implies reading: a saved file can be opened again.
  void grant_write(const std::vector<std::string>& paths);

  bool may_read(std::string_view path) const;
  bool may_write(std::string_view path) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> read_;
  std::set<std::string, std::less<>> write_;
};

// The target of a save_pdf request, checked as the save command checks it
// and with the same texts (header, path, binary body), then refused unless
// the Save dialog returned it: a relative path (never resolved against the
// host's working folder) or one not granted for writing.
//
// A save may name a base: a file the page read (x-save-base, percent-encoded
// like the target), how many of its bytes come first (x-save-base-length)
// and the version it read (x-save-base-validator, the entity tag the
// local-file scheme sent). The saved file is then those bytes followed by
// the body, copied by the host instead of crossing the bridge.
struct SaveBase {
  std::string path;
  std::uint64_t length = 0;
  std::string validator;
};
struct SaveTarget {
  std::string path;
  std::optional<std::string> error;
  std::optional<SaveBase> base;
};
SaveTarget save_target(const CommandRequest& request, const PathGrants& grants);

// The save to `path` begun, with the base's bytes already in it; null with
// `error` set when the base changed or the target cannot be written.
std::unique_ptr<AtomicSave> begin_save(const std::string& path, const std::optional<SaveBase>& base, std::string& error);

// save_pdf for a checked target, its body streamed from `request.read_body`
// into the temporary file: memory stays the same whatever the body's size.
// Empty on success, otherwise the error text for the page.
// With a base, its bytes are copied first, and only if the base is still
// the version the page read ("the file changed on disk since it was opened").
std::optional<std::string> save_streamed(const std::string& path, const BodyReader& read_body,
                                         const std::optional<SaveBase>& base = std::nullopt);

// Whether saving to `target` replaces the file read through `open`: both
// name the same directory entry once symbolic links and "." / ".." are
// resolved (a save follows links in its target; on Windows letter case and
// "/" for "\" do not matter either). A hard link is another entry, which a
// save detaches; a path that names nothing is never the same. Per platform:
// local_paths_*.cpp.
bool replaces_same_file(const std::string& target, const std::string& open);

}  // namespace velira
