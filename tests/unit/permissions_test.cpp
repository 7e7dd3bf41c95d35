/*
 * Guards the table that says which operations a page may call. A grant depends on three things:
 * the operation's name, the label of the calling window and whether its page is local. The tests
 * compare the full list of names, then try each name with right and wrong callers.
 */
#include "config/permissions.h"

#include <gtest/gtest.h>

#include <string>

namespace velira::config {
namespace {

TEST(Permissions, TheTableHoldsExactlyTheNamesThePagesMayCall) {
  // The program's own host commands are not in it: every window may call them.
  const std::vector<std::string_view> expected{
      "app.version",     "dialog.message",   "dialog.open", "dialog.save",     "event.emit",
      "event.listen",    "event.unlisten",   "file.identities", "file.same",   "opener.open_url",
      "recovery.keep",   "recovery.restore", "test.grant_paths", "window.destroy", "window.set_title",
  };
  // Compares order as well as content: the names come sorted, so a new one belongs at its
  // alphabetical place above.
  EXPECT_EQ(allowed_operations(), expected);
}

TEST(Permissions, EveryGrantIsForLocalPagesOfTheTwoWindows) {
  for (auto operation : allowed_operations()) {
    SCOPED_TRACE(std::string(operation));
    // The viewer's own state after a crash is the main window's alone.
    const bool main_only = operation.starts_with("recovery.");
    EXPECT_EQ(operation_allowed(operation, "about", true), !main_only);
    for (const char* label : {"main", "about"}) {
      if (main_only && std::string_view(label) == "about") continue;
      EXPECT_TRUE(operation_allowed(operation, label, true)) << label;
      EXPECT_FALSE(operation_allowed(operation, label, false)) << label << " from a page of another origin";
    }
    // Labels must match exactly: a part of one, a longer one, another case and a wildcard are all
    // refused.
    for (const char* label : {"", "mai", "main2", "Main", "about*", "*", "settings"}) {
      EXPECT_FALSE(operation_allowed(operation, label, true)) << label;
    }
  }
}

TEST(Permissions, OperationsWithoutGrantsAreRefusedEverywhere) {
  // "app.Version" differs from a granted name only in one capital, so names are compared by case
  // too.
  for (const char* operation :
       {"window.show", "window.hide", "window.close", "window.set_size", "window.set_position", "window.minimize",
        "window.set_focus", "opener.open_path", "Show_About", "save", "", "app.Version"}) {
    SCOPED_TRACE(operation);
    EXPECT_TRUE(grants_for(operation).empty());
    EXPECT_FALSE(operation_allowed(operation, "main", true));
    EXPECT_FALSE(operation_allowed(operation, "about", true));
  }
}

}  // namespace
}  // namespace velira::config
