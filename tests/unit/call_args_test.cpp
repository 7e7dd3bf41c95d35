/*
 * Follows a call's arguments from raw bytes to a handler: bad UTF-8 is escaped, the JSON is parsed
 * under a depth limit, `ArgReader` picks out typed fields, and `RouteTable` decides whether the
 * handler runs at all. The error texts are compared exactly in most places, so rewording one in
 * the host means changing it here too. The route tests count handler runs or keep the seen
 * arguments, to show that a refused call never reached its handler.
 */
#include "host/core/call_args.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "host/core/commands.h"
#include "host/core/utf8.h"
#include "tests/unit/capturing_reply.h"

namespace velira {
namespace {

// A cut-off sequence is spelled byte by byte: F0 9F 98 lacks its fourth byte and becomes three
// escapes, while the complete C3 A9 stays as it is. The literal `"a\xE6" "b"` is split because `b`
// is a hex digit and would otherwise join the escape.
TEST(EscapeInvalidUtf8, KeepsValidTextAndSpellsOutBadBytes) {
  const struct {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"command \xFF not found", "command \\xFF not found"},
      {"\xC3", "\\xC3"},
      {"a\xE6" "b", "a\\xE6b"},
      {"ok \xC3\xA9 \xFE\xFE", "ok \xC3\xA9 \\xFE\\xFE"},
      {"\xF0\x9F\x98", "\\xF0\\x9F\\x98"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string escaped = escape_invalid_utf8(c.bytes);
    EXPECT_EQ(escaped, c.expected);
    EXPECT_TRUE(is_utf8(escaped));
    // `dump` throws on invalid UTF-8 by default, so escaped text must be fit to go into an answer.
    EXPECT_NO_THROW(nlohmann::json(escaped).dump());
  }
}

TEST(CallArgs, NestingBeyondTheLimitIsRefusedWithTheLimitInTheText) {
  // Makes balanced brackets: a depth of 2 gives `[[]]`.
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // Exactly the limit is still accepted; only deeper nesting is refused.
  EXPECT_TRUE(parse_call_args("event.emit", nested(kMaxJsonDepth)));
  const auto deep = parse_call_args("event.emit", "{\"payload\":" + nested(50000) + "}");
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message, "event.emit: the arguments nest deeper than 64 levels");
  // Brackets inside strings are text, not nesting.
  EXPECT_TRUE(parse_call_args("event.emit", "{\"a\":\"" + std::string(500, '[') + "\\\"[\"}"));
  const auto broken = parse_call_args("dialog.open", "{nope");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, "dialog.open: the arguments are not valid JSON");
  // No text at all counts as a call without arguments, not as broken JSON.
  EXPECT_EQ(*parse_call_args("app.version", ""), nlohmann::json::object());
}

TEST(ArgReader, ReadsFieldsAndWordsTheRule) {
  const auto args = nlohmann::json::parse(R"({"text":"hi","flag":true,"n":3,"big":4294967296,"nil":null,"num":1.5})");
  // One reader serves all these reads, so the single `ok()` at the end speaks for every one of
  // them. A null field is treated like a missing one and gives the default, and neither counts as
  // an error.
  ArgReader good("area.name", args);
  EXPECT_EQ(good.string("text"), "hi");
  EXPECT_EQ(good.string("missing", "dflt"), "dflt");
  EXPECT_EQ(good.string("nil", "dflt"), "dflt");
  EXPECT_TRUE(good.boolean("flag"));
  EXPECT_FALSE(good.boolean("missing"));
  EXPECT_EQ(good.whole_number("n"), 3);
  EXPECT_TRUE(good.ok());

  const struct {
    const char* what;
    void (*read)(ArgReader&);
  } wrong[] = {
      {"number as string", [](ArgReader& r) { r.string("n"); }},
      {"missing required", [](ArgReader& r) { r.required_string("missing"); }},
      {"empty non-empty", [](ArgReader& r) { r.required_string("empty", true); }},
      {"string as boolean", [](ArgReader& r) { r.boolean("text"); }},
      {"fraction", [](ArgReader& r) { r.whole_number("num"); }},
      {"beyond int", [](ArgReader& r) { r.whole_number("big"); }},
  };
  // 4294967296 is 2^32, one more than 32 bits can hold, so it is a whole number that does not fit
  // an int. The field `missing` is left out on purpose.
  const auto with_empty = nlohmann::json::parse(R"({"text":"hi","n":3,"big":4294967296,"num":1.5,"empty":""})");
  for (const auto& c : wrong) {
    // A fresh reader for each case, so that `ok()` tells of this one read and not of an earlier
    // failure.
    ArgReader reader("area.name", with_empty);
    c.read(reader);
    EXPECT_FALSE(reader.ok()) << c.what;
    // The rule's wording comes from the caller; the reader only puts the operation's name in
    // front.
    EXPECT_EQ(reader.error("field must be a string"), "area.name: field must be a string");
  }
  // A list of strings, all or nothing.
  const auto lists = nlohmann::json::parse(R"({"paths":["a","b"],"mixed":["a",1],"text":"a"})");
  // One wrong element empties the whole list: `mixed` gives nothing, not just "a". A missing list
  // is an error, unlike a missing optional string.
  for (const auto& [field, expected, ok] : {std::tuple{"paths", std::vector<std::string>{"a", "b"}, true},
                                            std::tuple{"mixed", std::vector<std::string>{}, false},
                                            std::tuple{"text", std::vector<std::string>{}, false},
                                            std::tuple{"missing", std::vector<std::string>{}, false}}) {
    ArgReader reader("area.name", lists);
    EXPECT_EQ(reader.string_list(field), expected) << field;
    EXPECT_EQ(reader.ok(), ok) << field;
  }

  // Arguments that are not an object have no fields.
  const auto array = nlohmann::json::array();
  ArgReader list("area.name", array);
  list.required_string("x");
  EXPECT_FALSE(list.ok());
}

TEST(RouteTable, EveryCallIsCheckedBeforeItsHandler) {
  RouteTable routes;
  int calls = 0;
  routes.add_command("pending_files", [&calls](const Call&, ReplyPtr reply) {
    ++calls;
    reply->resolve(nullptr);
  });
  routes.add_operation("app.version", [&calls](const Call&, ReplyPtr reply) {
    ++calls;
    reply->resolve("1");
  });
  // This operation is registered and still refused below, because adding a handler does not grant
  // permission to call it.
  routes.add_operation("window.show", [&calls](const Call&, ReplyPtr) { ++calls; });
  // Commands and operations are looked up apart: `app.version` asked for as a command is "not
  // found". For operations the permission comes first, so `window.maximize`, which has no handler
  // here, is answered "not allowed" just like the registered `window.show`. The wording therefore
  // does not reveal whether an operation exists.
  const struct {
    Access access;
    const char* name;
    const char* window;
    bool from_app_page;
    const char* refused;  // nullptr: runs
  } cases[] = {
      // Host commands: every window of the application, no permission set.
      {Access::AppWindows, "pending_files", "main", true, nullptr},
      {Access::AppWindows, "pending_files", "about", true, nullptr},
      {Access::AppWindows, "pending_files", "other", true, "command pending_files not allowed"},
      {Access::AppWindows, "pending_files", "main", false, "command pending_files not allowed"},
      {Access::AppWindows, "Pending_files", "main", true, "command Pending_files not found"},
      {Access::AppWindows, "app.version", "main", true, "command app.version not found"},
      // Operations: the permission set, by window and origin.
      {Access::Granted, "app.version", "main", true, nullptr},
      {Access::Granted, "app.version", "about", true, nullptr},
      {Access::Granted, "app.version", "other", true, "app.version not allowed"},
      {Access::Granted, "app.version", "main", false, "app.version not allowed"},
      {Access::Granted, "pending_files", "main", true, "pending_files not allowed"},
      {Access::Granted, "window.show", "main", true, "window.show not allowed"},
      {Access::Granted, "window.maximize", "main", true, "window.maximize not allowed"},
  };
  for (const auto& c : cases) {
    auto reply = std::make_shared<CapturingReply>();
    // `calls` runs on through all cases, so each one is judged by the difference: 1 if its handler
    // ran, 0 if it was refused.
    const int before = calls;
    routes.call({c.access, c.name}, Call{c.window, c.from_app_page, {}, {}}, reply);
    EXPECT_EQ(reply->rejected, c.refused ? c.refused : "") << c.name << " from " << c.window;
    EXPECT_EQ(calls - before, c.refused ? 0 : 1) << c.name << " from " << c.window;
  }
}

TEST(RouteTable, OperationArgumentsAreParsedWithTheDepthLimit) {
  RouteTable routes;
  nlohmann::json seen;
  routes.add_operation("event.emit", [&seen](const Call& call, ReplyPtr) { seen = call.args; });
  Call call{"main", true, {}, {}};
  // The body is already in memory here and no reader is set; the route parses these bytes itself
  // and hands the result to the handler as `args`.
  call.request.body_kind = CommandRequest::BodyKind::Json;
  const std::string deep = "{\"payload\":" + std::string(50000, '[') + std::string(50000, ']') + "}";
  call.request.body.assign(deep.begin(), deep.end());
  auto reply = std::make_shared<CapturingReply>();
  routes.call({Access::Granted, "event.emit"}, call, reply);
  EXPECT_EQ(reply->rejected, "event.emit: the arguments nest deeper than 64 levels");
  // Still null, so the handler was not called with the refused arguments.
  EXPECT_TRUE(seen.is_null());
  const std::string flat = R"({"event":"x"})";
  call.request.body.assign(flat.begin(), flat.end());
  // The same call with a flat body now gets through, which shows that the depth was the reason for
  // the refusal. The handler does not reply, so `seen` is the only evidence to check.
  routes.call({Access::Granted, "event.emit"}, call, std::make_shared<CapturingReply>());
  EXPECT_EQ(seen, nlohmann::json::parse(flat));
}

}  // namespace
}  // namespace velira
