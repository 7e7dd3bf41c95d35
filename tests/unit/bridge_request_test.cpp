#include "host/core/bridge_request.h"

#include <gtest/gtest.h>

#include "host/core/save_pdf.h"

namespace velira {
namespace {

TEST(BridgeTarget, NamesACommandOrAnOperation) {
  const struct {
    const char* path;
    bool found;
    RouteKind kind;
    std::string name;
  } cases[] = {
      {"/command/save_pdf", true, RouteKind::Command, "save_pdf"},
      {"/op/dialog.message", true, RouteKind::Operation, "dialog.message"},
      {"/op%2Fevent.emit", true, RouteKind::Operation, "event.emit"},
      {"/op/%FF%FE", true, RouteKind::Operation, "\xFF\xFE"},
      {"/command/", true, RouteKind::Command, ""},
      {"/op", false, RouteKind::Command, ""},
      {"/other/x", false, RouteKind::Command, ""},
      {"", false, RouteKind::Command, ""},
  };
  for (const auto& c : cases) {
    const auto target = bridge_target(c.path);
    ASSERT_EQ(target.has_value(), c.found) << c.path;
    if (!target) continue;
    EXPECT_EQ(target->kind, c.kind) << c.path;
    EXPECT_EQ(target->name, c.name) << c.path;
  }
}

TEST(BridgeBodies, AreJsonWhateverTheBytes) {
  EXPECT_EQ(rejected_body("command \xFF not found"), "\"command \\\\xFF not found\"");
  EXPECT_EQ(resolved_body(nlohmann::json{{"a", "\xC3"}}), "{\"a\":\"\xEF\xBF\xBD\"}");
  EXPECT_EQ(resolved_body(nullptr), "null");
}

TEST(PathFromHeader, DecodesUtf8AndRefusesTheRest) {
  const struct {
    const char* header;
    const char* path;  // nullptr: refused with `error`
    const char* error;
  } cases[] = {
      {"%2Ftmp%2Fa%20b.pdf", "/tmp/a b.pdf", ""},
      {"/tmp/%C3%A9.pdf", "/tmp/\xC3\xA9.pdf", ""},
      {"", "", ""},
      {"/tmp/\xC3\xA9.pdf", nullptr, "failed to convert header to a str"},
      {"/tmp/a\x01", nullptr, "failed to convert header to a str"},
      {"/tmp/%FF", nullptr, "invalid utf-8 sequence of 1 bytes from index 5"},
      {"/tmp/%E2%82", nullptr, "incomplete utf-8 byte sequence from index 5"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto path = path_from_header(c.header, error);
    if (c.path) {
      ASSERT_TRUE(path) << c.header;
      EXPECT_EQ(*path, c.path);
    } else {
      EXPECT_FALSE(path) << c.header;
      EXPECT_EQ(error, c.error);
    }
  }
}

}  // namespace
}  // namespace velira
