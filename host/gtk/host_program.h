#pragma once
// The host program (GTK, WebKit and the windows), which the launcher starts
// when no instance runs. It lies beside the launcher, in the build tree as
// in the installed package.

namespace velira {

// Replaces this process with the host program, with the same arguments;
// on failure reports it on standard error and exits non-zero.
[[noreturn]] void become_host(char** argv);

}  // namespace velira
