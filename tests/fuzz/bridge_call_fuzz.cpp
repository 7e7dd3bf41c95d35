// Bridge calls as a page sends them: the URL path naming a command or
// operation, the calling window, and the JSON body, through the permission
// set and the argument reader to the answer's body.
// Input: one byte of flags, the URL path, a line break, the window label,
// a line break, then the body.
#include <memory>

#include "config/permissions.h"
#include "host/core/bridge_request.h"
#include "host/core/call_args.h"
#include "host/core/commands.h"
#include "host/core/utf8.h"
#include "tests/fuzz/check.h"

using namespace velira;

namespace {

// Answers once; a second answer or none at all is a fault.
class CountingReply final : public Reply {
 public:
  void resolve(const nlohmann::json& value) override {
    ++answers;
    body = resolved_body(value);
  }
  void reject(const std::string& error) override {
    ++answers;
    body = rejected_body(error);
  }
  int answers = 0;
  std::string body;
};

// Reads its arguments the ways the real routes do.
RouteHandler reading(std::string name) {
  return [name = std::move(name)](const Call& call, ReplyPtr reply) {
    ArgReader args(name, call.args);
    nlohmann::json seen = nlohmann::json::object();
    seen["text"] = args.string("text", "fallback");
    seen["path"] = args.required_string("path", true);
    seen["multiple"] = args.boolean("multiple");
    seen["page"] = args.whole_number("page");
    if (const auto* payload = args.find("payload")) seen["payload"] = *payload;
    if (!args.ok()) {
      reply->reject(args.error("text, path, multiple and page have the wrong types"));
      return;
    }
    reply->resolve(seen);
  };
}

// Every granted name, and the program's own host commands.
const RouteTable& routes() {
  static const RouteTable* const table = [] {
    auto* made = new RouteTable;
    for (const auto name : config::allowed_operations()) {
      made->add_operation(std::string(name), reading(std::string(name)));
    }
    for (const char* name : {"pending_files", "save_pdf", "show_about"}) made->add_command(name, reading(name));
    return made;
  }();
  return *table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  std::string_view rest = fuzz::as_text(data + 1, size - 1);
  const auto path_end = rest.find('\n');
  const std::string_view path = rest.substr(0, path_end);
  rest = path_end == std::string_view::npos ? std::string_view{} : rest.substr(path_end + 1);
  const auto label_end = rest.find('\n');
  const std::string_view label = rest.substr(0, label_end);
  const std::string_view body = label_end == std::string_view::npos ? std::string_view{} : rest.substr(label_end + 1);

  if (const auto args = parse_call_args("fuzz.call", body)) {
    FUZZ_CHECK(!json_deeper_than(body, kMaxJsonDepth));
    FUZZ_CHECK(is_utf8(args->dump()));
  } else {
    FUZZ_CHECK(!args.error().message.empty());
  }

  const auto target = bridge_target(path);
  if (!target) return 0;
  Call call;
  call.window = std::string(label);
  call.from_app_page = flags & 1;
  if (!body.empty()) {
    call.request.body_kind = (flags & 2) ? CommandRequest::BodyKind::Bytes : CommandRequest::BodyKind::Json;
    call.request.body.assign(body.begin(), body.end());
  }
  const bool app_window = call.window == "main" || call.window == "about";
  const bool allowed = target->access == Access::AppWindows
                           ? call.from_app_page && app_window
                           : config::operation_allowed(target->name, call.window, call.from_app_page);
  const bool admitted = routes().admit(*target, call).ok();
  FUZZ_CHECK(!admitted || allowed);
  auto reply = std::make_shared<CountingReply>();
  routes().call(*target, std::move(call), reply);
  FUZZ_CHECK(reply->answers == 1);
  FUZZ_CHECK(is_utf8(reply->body));
  FUZZ_CHECK(!nlohmann::json::parse(reply->body, nullptr, false).is_discarded());
  return 0;
}
