/*
 * Finds the host program in the launcher's own folder and replaces the current process with it,
 * keeping the process id and the arguments. Either failure, finding the path or starting the
 * program, ends in a message and a failing exit.
 */
#include "host/gtk/host_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/core/result.h"
#include "host/gtk/gio_owned.h"

namespace velira {

namespace {

// The launcher's own file, links resolved (/usr/bin/velira-pdf is a link to
// the launcher beside the host).
Result<std::string> host_program_path() {
  GError* raw_error = nullptr;
  const GChars self(g_file_read_link("/proc/self/exe", &raw_error));
  const GErrorPtr error(raw_error);
  if (!self) return Error{std::string("cannot find the program's own file: ") + error->message};
  const GChars folder(g_path_get_dirname(self.get()));
  const GChars host(g_build_filename(folder.get(), VELIRA_HOST_PROGRAM, nullptr));
  return std::string(host.get());
}

}  // namespace

void become_host(char** argv) {
  const auto host = host_program_path();
  if (host) {
    ::execv(host->c_str(), argv);
    // A successful execv does not return, so this runs only after a failure, while errno still
    // holds its reason.
    std::fprintf(stderr, "velira-pdf: cannot start %s: %s\n", host->c_str(), std::strerror(errno));
  } else {
    std::fprintf(stderr, "velira-pdf: %s\n", host.error().message.c_str());
  }
  std::exit(EXIT_FAILURE);
}

}  // namespace velira
