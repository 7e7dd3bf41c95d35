#pragma once
// The reply a handler gives, kept for the test to look at.

#include <string>

#include <nlohmann/json.hpp>

#include "host/core/commands.h"

namespace velira {

class CapturingReply : public Reply {
 public:
  void resolve(const nlohmann::json& value) override { resolved = value; }
  void reject(const std::string& error) override { rejected = error; }
  nlohmann::json resolved;
  std::string rejected;
};

}  // namespace velira
