#pragma once
// The host's command table: what a page reaches through hostBridge.invoke.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velira {

struct CommandRequest {
  enum class BodyKind { None, Json, Bytes };

  std::map<std::string, std::string> headers;  // names lower-cased
  BodyKind body_kind = BodyKind::None;
  std::vector<unsigned char> body;             // JSON text or raw bytes

  // Header lookup without regard to letter case.
  std::optional<std::string> header(std::string_view name) const;
};

// How a handler answers; exactly one call, from any thread.
class Reply {
 public:
  virtual ~Reply() = default;
  virtual void resolve(const nlohmann::json& value) = 0;
  virtual void reject(const std::string& error) = 0;
};
using ReplyPtr = std::shared_ptr<Reply>;

using CommandHandler = std::function<void(const CommandRequest&, ReplyPtr)>;

class CommandTable {
 public:
  void add(std::string name, CommandHandler handler);
  // Runs the handler registered under exactly `name`. False when there is
  // none: the caller then rejects the call without any handler running.
  bool dispatch(std::string_view name, const CommandRequest& request, ReplyPtr reply) const;
  bool contains(std::string_view name) const;

 private:
  std::map<std::string, CommandHandler, std::less<>> handlers_;
};

}  // namespace velira
