/*
 * Checks the lookups a page's request depends on. The route table runs a handler only for its
 * exact name and otherwise rejects through the reply, header names are found in either letter
 * case, and an operation is granted by its name, the window's label and whether the page is the
 * app's own.
 */
#include "host/core/commands.h"

#include <gtest/gtest.h>

#include "config/permissions.h"
#include "tests/unit/capturing_reply.h"

namespace velira {
namespace {

TEST(RouteTable, MatchesNamesExactlyAndRunsNothingForUnknownNames) {
  RouteTable table;
  int calls = 0;
  table.add_command("pending_files", [&calls](const Call&, ReplyPtr) { ++calls; });
  for (const char* name : {"Pending_files", "pending_files ", "pending", "", "save_pdf"}) {
    // A fresh reply for each name, so an earlier refusal cannot pass for this one.
    auto reply = std::make_shared<CapturingReply>();
    table.call({Access::AppWindows, name}, Call{"main", true, {}, {}}, reply);
    EXPECT_EQ(reply->rejected, "command " + std::string(name) + " not found");
  }
  EXPECT_EQ(calls, 0);
  // The exact name does run the handler, which shows that the zero above came from the names and
  // not from a broken registration.
  table.call({Access::AppWindows, "pending_files"}, Call{"main", true, {}, {}}, std::make_shared<CapturingReply>());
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
  // `mains` catches a label check that compares only the beginning.
  EXPECT_FALSE(config::operation_allowed("app.version", "mains", true));
}

}  // namespace
}  // namespace velira
