#pragma once
// The names the single instance is found by, per user and session: the
// session's own mutex namespace, and a pipe name with the session id
// (pipe names are machine-wide).

#include <string>

namespace velira {

std::wstring instance_mutex_name();
std::wstring instance_pipe_name();

}  // namespace velira
