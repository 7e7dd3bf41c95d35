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
#include "host/core/held_versions.h"
#include "host/core/result.h"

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

// The target of a save_pdf request: the header, its path and the binary
// body checked in that order ("missing x-save-path header", the header's
// texts below, "expected binary body"), then refused unless the Save dialog
// returned it: a relative path (never resolved against the host's working
// folder) or one not granted for writing.
//
// A save may name a base: a file the page read (x-save-base, percent-encoded
// like the target), how many of its bytes come first (x-save-base-length)
// and the version it read (x-save-base-validator, the entity tag the
// local-file scheme sent). The saved file is then those bytes followed by
// the body, copied by the host instead of crossing the bridge.
//
// A save over the file a page shows names the version it read
// (x-save-replaces, the entity tag): a file another program changed since
// is never overwritten.
struct SaveBase {
  std::string path;
  std::uint64_t length = 0;
  std::string validator;
};
struct SaveTarget {
  std::string path;
  std::optional<SaveBase> base;
  std::optional<std::string> replaces;
};
Result<SaveTarget> save_target(const CommandRequest& request, const PathGrants& grants);

// A path sent in a header (x-save-path, x-save-base): visible ASCII or tabs,
// percent-encoded UTF-8. The failure says why ("failed to convert header to
// a str", or the UTF-8 fault).
Result<std::string> path_from_header(std::string_view header);

// The save to a checked target begun, with the base's bytes already in it;
// refused when the target or the base changed or the target cannot be
// written. The base's bytes come from the file while it is still
// the version the page read, else from that version in `held` unless the
// save would replace the changed file ("the file changed on disk since it
// was opened"). With `replaces`, a target that exists must still be that
// version.
Result<std::unique_ptr<AtomicSave>> begin_save(const SaveTarget& target, const HeldVersions* held);

// save_pdf for a checked target in one call, begun as begin_save does, its
// body streamed from `read_body` into the temporary file: memory stays the
// same whatever the body's size.
Status save_streamed(const std::string& path, const BodyReader& read_body,
                     const std::optional<SaveBase>& base = std::nullopt, const HeldVersions* held = nullptr,
                     const std::optional<std::string>& replaces = std::nullopt);

// Whether saving to `target` replaces the file read through `open`: both
// name the same directory entry once symbolic links and "." / ".." are
// resolved (a save follows links in its target; on Windows letter case and
// "/" for "\" do not matter either). A hard link is another entry, which a
// save detaches; a path that names nothing is never the same. Per platform:
// local_paths_*.cpp.
bool replaces_same_file(const std::string& target, const std::string& open);

// What the file `path` leads to is, whatever the spelling ("..", ".",
// doubled separators, symbolic links; on Windows letter case and "/" for
// "\\" too): its device and inode, on Windows its volume and file index, as
// text. Two paths with the same key name one file. Nothing when the path
// names nothing. Per platform: local_paths_*.cpp.
std::optional<std::string> file_identity(const std::string& path);

}  // namespace velira
