/*
 * Keeps the parts of a save that need no system call of their own: error texts, the early path
 * check and the failure state. Once fail() has stored a text, still_open() answers with it.
 */
#include "host/core/atomic_save.h"

namespace velira {

std::string with_os_error_code(std::string message, int code) {
  if (message.empty()) message = "Unknown error " + std::to_string(code);
  while (!message.empty() && (message.back() == ' ' || message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '\t')) {
    message.pop_back();
  }
  return message + " (os error " + std::to_string(code) + ")";
}

Status usable_target(const std::string& target, int not_found) {
  if (target.empty()) return Error{system_error_text(not_found)};
  if (target.find('\0') != std::string::npos) return Error{"file name contained an unexpected NUL byte"};
  return {};
}

// The constructor and destructor live with each platform's File, which
// they need whole.

Error AtomicSave::fail(std::string text) {
  discard_temporary();
  // Copied, not moved, because the returned Error still needs the text.
  failed_ = text;
  return Error{std::move(text)};
}

Status AtomicSave::still_open() const {
  if (failed_) return Error{*failed_};
  if (committed_) return Error{"the save is already complete"};
  return {};
}

}  // namespace velira
