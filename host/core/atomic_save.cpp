#include "host/core/atomic_save.h"

namespace velira {

std::string with_os_error_code(std::string message, int code) {
  while (!message.empty() && (message.back() == ' ' || message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '\t')) {
    message.pop_back();
  }
  return message + " (os error " + std::to_string(code) + ")";
}

}  // namespace velira
