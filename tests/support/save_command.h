#pragma once
// save_pdf for tests, run as the bridge's route runs it (the checked target,
// then SaveParts over AtomicSave), with the target granted for writing as
// the Save dialog grants what the user picks.

#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/commands.h"
#include "host/core/held_versions.h"
#include "host/core/local_files.h"
#include "host/core/save_parts.h"

namespace velira::test {

// Hands `bytes` over in pieces of the size asked for, then 0.
inline BodyReader body_reader(std::vector<unsigned char> bytes) {
  auto held = std::make_shared<std::vector<unsigned char>>(std::move(bytes));
  return [held, sent = std::size_t{0}](void* buffer, std::size_t size) mutable -> std::optional<std::size_t> {
    const std::size_t n = std::min(size, held->size() - sent);
    if (n > 0) std::memcpy(buffer, held->data() + sent, n);
    sent += n;
    return n;
  };
}

// The error text the page would get, or nothing once the file is in place.
inline std::optional<std::string> run_save_command(CommandRequest request) {
  PathGrants grants;
  if (const auto header = request.header("x-save-path")) {
    if (const auto path = path_from_header(*header)) grants.grant_write({*path});
  }
  if (!request.read_body) request.read_body = body_reader(request.body);
  SaveParts parts;
  const HeldVersions held;
  const auto answer = parts.run(request, grants, held, std::numeric_limits<std::size_t>::max());
  if (answer) return std::nullopt;
  return answer.error().message;
}

}  // namespace velira::test
