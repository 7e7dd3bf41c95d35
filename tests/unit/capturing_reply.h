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
  void reject_with_status(int with_status, const std::string& error) override {
    status = with_status;
    rejected = error;
  }
  nlohmann::json resolved;
  std::string rejected;
  int status = 0;  // of a refusal that carries its own
};

}  // namespace velira
