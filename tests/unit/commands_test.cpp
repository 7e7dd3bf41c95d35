#include "host/core/commands.h"

#include <gtest/gtest.h>

#include "config/permissions.h"

namespace velira {
namespace {

TEST(CommandTable, MatchesNamesExactlyAndRunsNothingForUnknownNames) {
  CommandTable table;
  int calls = 0;
  table.add("pending_files", [&calls](const CommandRequest&, ReplyPtr) { ++calls; });
  for (const char* name : {"Pending_files", "pending_files ", "pending", "", "save_pdf"}) {
    EXPECT_FALSE(table.find(RouteKind::Command, name)) << name;
  }
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(table.find(RouteKind::Command, "pending_files"));
  table.find(RouteKind::Command, "pending_files")->handler(Call{}, nullptr);
  EXPECT_EQ(calls, 1);
}

TEST(CommandRequest, HeaderNamesIgnoreCase) {
  CommandRequest request;
  request.headers["x-save-path"] = "a.pdf";
  EXPECT_EQ(request.header("X-Save-Path"), "a.pdf");
  EXPECT_EQ(request.header("x-save-path"), "a.pdf");
  EXPECT_FALSE(request.header("x-save"));
}

TEST(Permissions, GrantsOnlyListedOperationsToAppPagesOfBothWindows) {
  for (const char* label : {"main", "about"}) {
    EXPECT_TRUE(config::operation_allowed("app.version", label, true)) << label;
    EXPECT_TRUE(config::operation_allowed("event.listen", label, true)) << label;
    EXPECT_FALSE(config::operation_allowed("app.version", label, false)) << label;
    EXPECT_FALSE(config::operation_allowed("window.resize", label, true)) << label;
  }
  EXPECT_FALSE(config::operation_allowed("app.version", "other", true));
  EXPECT_FALSE(config::operation_allowed("app.version", "mains", true));
}

}  // namespace
}  // namespace velira
