#include "host/core/commands.h"

#include <algorithm>
#include <cctype>

namespace velira {

std::optional<std::string> CommandRequest::header(std::string_view name) const {
  std::string key(name);
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (auto it = headers.find(key); it != headers.end()) return it->second;
  return std::nullopt;
}

void CommandTable::add(std::string name, CommandHandler handler) {
  handlers_.insert_or_assign(std::move(name), std::move(handler));
}

bool CommandTable::dispatch(std::string_view name, const CommandRequest& request, ReplyPtr reply) const {
  const auto it = handlers_.find(name);
  if (it == handlers_.end()) return false;
  it->second(request, std::move(reply));
  return true;
}

bool CommandTable::contains(std::string_view name) const { return handlers_.contains(name); }

}  // namespace velira
