#pragma once
// The host side of hostBridge: page requests on the command channel are
// either host commands ("/command/<name>", not governed by the permission
// set) or shell operations ("/op/<area>.<name>", checked against it).

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "host/core/commands.h"

namespace velira {

class AppWindow;
class Shell;

class Bridge {
 public:
  using Operation = std::function<void(AppWindow& caller, const nlohmann::json& args, ReplyPtr reply)>;

  Bridge(Shell& shell, const CommandTable& commands);

  void add_operation(std::string name, Operation operation);
  void handle(WebKitURISchemeRequest* request);

 private:
  void run_operation(const std::string& name, WebKitURISchemeRequest* request, const CommandRequest& body,
                     ReplyPtr reply);

  Shell& shell_;
  const CommandTable& commands_;
  std::map<std::string, Operation, std::less<>> operations_;
};

}  // namespace velira
