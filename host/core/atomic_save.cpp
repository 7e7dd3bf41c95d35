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

}  // namespace velira
