#pragma once
// Which local files pages may reach: the path a local-file URL names, and
// the paths the user handed to the program (read) or chose as a save
// target (write). Paths compare exactly as the host received them.

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/commands.h"

namespace velira {

// The absolute path the path part of a local-file URL names: "/" then the
// percent-encoded path ("/%2Ftmp%2Fa.pdf"), or the path written plainly
// ("/tmp/a.pdf"). Nothing for an empty path or one holding a NUL byte.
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

// Why a save_pdf request may not write its target: a relative path (never
// resolved against the host's working folder) or one the Save dialog did
// not return. Nothing when it may, and nothing for a request whose header
// or body is wrong: the save command words those itself.
std::optional<std::string> save_refusal(const CommandRequest& request, const PathGrants& grants);

}  // namespace velira
