#pragma once
// A Status or Result as the tests compare it: the error's text, or nothing
// when it succeeded.

#include <optional>
#include <string>

#include "host/core/result.h"

namespace velira::test {

template <typename Outcome>
std::optional<std::string> failure(const Outcome& outcome) {
  if (outcome) return std::nullopt;
  return outcome.error().message;
}

}  // namespace velira::test
