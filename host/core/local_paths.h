#pragma once
// The path rules of the local-file scheme and the save command that differ
// between systems: what an absolute path looks like, how a local-file URL
// names one, and when two paths name the same file. One source file per
// platform (local_paths_posix.cpp, local_paths_windows.cpp); the rest of
// the rules are in local_files.h.

#include <string_view>

namespace velira {

// "/tmp/a.pdf" on POSIX systems; "C:\Docs\a.pdf" or "\\srv\share\a.pdf"
// on Windows (never "C:a.pdf", which depends on the drive's current folder).
bool is_absolute_path(std::string_view path);

}  // namespace velira
