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

std::optional<std::string> unusable_target(const std::string& target, int not_found) {
  if (target.empty()) return system_error_text(not_found);
  if (target.find('\0') != std::string::npos) return "file name contained an unexpected NUL byte";
  return std::nullopt;
}

// The constructor and destructor live with each platform's File, which
// they need whole.

std::string AtomicSave::fail(std::string text) {
  discard_temporary();
  failed_ = text;
  return text;
}

std::optional<std::string> AtomicSave::refuse_more() const {
  if (failed_) return failed_;
  if (committed_) return "the save is already complete";
  return std::nullopt;
}

}  // namespace velira
