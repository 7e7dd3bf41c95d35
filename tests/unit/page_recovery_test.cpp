/*
 * Checks which page states may be kept for a restart after a crash, and what a restarted page gets
 * back. check_page_state judges a JSON state and answers with a text that names the problem;
 * PageRecovery holds the last state that was accepted. In the recovery tests the order of calls
 * carries the meaning: keep stores a state, crashed takes the time of a crash, and restore then
 * hands the state over once, giving null when no crash came before it.
 */
#include "host/core/page_recovery.h"

#include <gtest/gtest.h>

#include "tests/support/failure.h"

namespace velira {
namespace {

using nlohmann::json;

// The first tab fills in every field and holds one edit of each kind; the second has only its
// path, so the other fields may be left out. A point edit may come "from" null, and its target
// here has no zoom while the add's target has one.
const json kTwoTabs = json::parse(R"({
  "tabs": [
    {"path": "/docs/a.pdf",
     "outlineEdits": [
       {"op": "add", "ref": "n7", "title": "Here", "dest": {"pageIndex": 2, "left": 10.5, "top": null, "zoom": null},
        "parent": "p0", "index": 1},
       {"op": "rename", "ref": "p1.2", "from": "Old", "to": "New"},
       {"op": "move", "ref": "p1", "fromParent": null, "fromIndex": 1, "toParent": "n7", "toIndex": 0},
       {"op": "point", "ref": "p0", "from": null, "to": {"pageIndex": 0, "left": null, "top": 5}},
       {"op": "delete", "ref": "p2", "parent": null, "index": 2}
     ],
     "undoneEdits": [{"op": "delete", "ref": "p3", "parent": null, "index": 2}],
     "savedEditCount": -1, "bookmarksDirty": true, "lastFingerprint": "abc|"},
    {"path": "/docs/b.pdf"}
  ],
  "active": 1
})");

// Each row is a whole state, so a row shows one broken rule at a time. "active" may be missing
// only while there are no tabs: with one tab, index 0 passes, while 1, -1 and a missing value give
// the same text. The lowest savedEditCount is -1, the lowest notKept is 0.
TEST(PageState, ChecksEveryFieldWithAClearText) {
  const struct {
    const char* state;
    const char* error;  // nullptr: kept
  } cases[] = {
      {R"({"tabs": [], "active": null})", nullptr},
      {R"({"tabs": []})", nullptr},
      {R"({"tabs": [{"path": "/a.pdf", "lastFingerprint": null}], "active": 0})", nullptr},
      {R"([])", "the state must be an object"},
      {R"({"tabs": [], "extra": 1})", "the state has no field extra"},
      {R"({"tabs": {}})", "the state's tabs must be a list"},
      {R"({"tabs": [{"path": "/a.pdf"}], "active": 1})",
       "the state's active must be the index of one of its tabs (null without tabs)"},
      {R"({"tabs": [{"path": "/a.pdf"}], "active": -1})",
       "the state's active must be the index of one of its tabs (null without tabs)"},
      {R"({"tabs": [{"path": "/a.pdf"}]})",
       "the state's active must be the index of one of its tabs (null without tabs)"},
      {R"({"tabs": [], "active": 0})", "the state's active must be the index of one of its tabs (null without tabs)"},
      {R"({"tabs": ["/a.pdf"], "active": 0})", "a tab must be an object"},
      {R"({"tabs": [{"path": ""}], "active": 0})", "a tab's path must be a non-empty string"},
      {R"({"tabs": [{"path": 3}], "active": 0})", "a tab's path must be a non-empty string"},
      {R"({"tabs": [{"path": "/a", "name": "a"}], "active": 0})", "a tab has no field name"},
      {R"({"tabs": [{"path": "/a", "outlineEdits": {}}], "active": 0})", "a tab's outlineEdits must be a list"},
      {R"({"tabs": [{"path": "/a", "undoneEdits": 3}], "active": 0})", "a tab's undoneEdits must be a list"},
      {R"({"tabs": [{"path": "/a", "savedEditCount": -2}], "active": 0})",
       "a tab's savedEditCount must be a whole number from -1"},
      {R"({"tabs": [{"path": "/a", "savedEditCount": 1.5}], "active": 0})",
       "a tab's savedEditCount must be a whole number from -1"},
      {R"({"tabs": [{"path": "/a", "bookmarksDirty": 1}], "active": 0})",
       "a tab's bookmarksDirty must be true or false"},
      {R"({"tabs": [{"path": "/a", "lastFingerprint": 1}], "active": 0})",
       "a tab's lastFingerprint must be a string or null"},
      {R"({"tabs": [{"path": "/a"}], "active": 0, "notKept": 5})", nullptr},
      {R"({"tabs": [], "notKept": -1})", "the state's notKept must be a whole number from 0"},
      {R"({"tabs": [], "notKept": "5"})", "the state's notKept must be a whole number from 0"},
  };
  for (const auto& c : cases) {
    const auto error = test::failure(check_page_state(json::parse(c.state)));
    if (c.error) {
      // A state that passes by mistake is compared as "(kept)", so the failure message shows what
      // happened instead of reading an empty optional.
      EXPECT_EQ(error.value_or("(kept)"), c.error) << c.state;
    } else {
      EXPECT_FALSE(error) << c.state << ": " << *error;
    }
  }
  // Every edit here gets the same text, whichever rule it breaks: an unknown op, a ref that starts
  // with neither p nor n, a missing, mistyped or extra field, a negative index or page, a null
  // target, or no object at all.
  for (const char* edit : {
           R"({"op": "copy", "ref": "p0"})",
           R"({"op": "rename", "ref": "x0", "from": "a", "to": "b"})",
           R"({"op": "rename", "ref": "p0", "from": "a"})",
           R"({"op": "rename", "ref": "p0", "from": "a", "to": 2})",
           R"({"op": "rename", "ref": "p0", "from": "a", "to": "b", "extra": 1})",
           R"({"op": "add", "ref": "n1", "title": "t", "dest": {"pageIndex": -1}, "parent": null, "index": 0})",
           R"({"op": "add", "ref": "n1", "title": "t", "dest": {"pageIndex": 0, "x": 1}, "parent": null, "index": 0})",
           R"({"op": "move", "ref": "p0", "fromParent": 3, "fromIndex": 0, "toParent": null, "toIndex": 0})",
           R"({"op": "point", "ref": "p0", "from": null, "to": null})",
           R"({"op": "delete", "ref": "p0", "parent": null, "index": -1})",
           R"("rename")",
       }) {
    // The inner braces make "tabs" a list with one object and "outlineEdits" a list with the one
    // edit, so only the edit itself can be refused.
    const auto state = json{{"tabs", {{{"path", "/a"}, {"outlineEdits", {json::parse(edit)}}}}}, {"active", 0}};
    EXPECT_EQ(test::failure(check_page_state(state)).value_or("(kept)"),
              "a bookmark edit must be an add, rename, move, point or delete with its fields")
        << edit;
  }
  EXPECT_TRUE(check_page_state(kTwoTabs).ok());
}

TEST(PageState, TooManyTabsOrTooLargeIsRefused) {
  json many = {{"tabs", json::array()}, {"active", 0}};
  // The loop runs up to and including the limit, which makes one tab too many: 1001 where 1000 are
  // allowed.
  for (std::size_t i = 0; i <= kMaxKeptTabs; ++i) many["tabs"].push_back({{"path", "/a.pdf"}});
  EXPECT_EQ(test::failure(check_page_state(many)), "the state holds more than 1000 tabs");
  // The path alone fills the whole byte limit, so the JSON text around it takes the state over.
  const json large = {{"tabs", {{{"path", std::string(kMaxKeptStateBytes, 'a')}}}}, {"active", 0}};
  EXPECT_EQ(test::failure(check_page_state(large)), "the state is larger than 8 MB");
}

TEST(PageRecovery, ARefusedStateLeavesTheKeptOneAlone) {
  PageRecovery recovery;
  ASSERT_TRUE(recovery.keep(kTwoTabs).ok());
  EXPECT_FALSE(recovery.keep(json::parse(R"({"tabs": 1})")).ok());
  // Without a crash restore would give null, so one is reported just to read back what is kept.
  recovery.crashed(0);
  EXPECT_EQ(recovery.restore()["state"], kTwoTabs);
}

TEST(PageRecovery, FirstCrashReloadsAnotherWithinAMinuteAsks) {
  // The times are passed in microseconds, so 100 * kSecond stands for second 100. No real clock is
  // read and the test needs no waiting.
  constexpr std::int64_t kSecond = 1'000'000;
  PageRecovery recovery;
  EXPECT_EQ(recovery.restore(), nullptr);  // a page that starts without a crash
  ASSERT_TRUE(recovery.keep(kTwoTabs).ok());

  EXPECT_EQ(recovery.crashed(100 * kSecond), PageRecovery::Step::Reload);
  EXPECT_EQ(recovery.restore(), (json{{"recovered", true}, {"state", kTwoTabs}}));
  EXPECT_EQ(recovery.restore(), nullptr);  // once per crash

  // Second 159 is 59 seconds after the crash at 100, still within the minute, so the step is to
  // ask and not to reload again.
  EXPECT_EQ(recovery.crashed(159 * kSecond), PageRecovery::Step::Ask);
  recovery.reload_chosen();
  // The state comes back a second time although an earlier restore already returned it: handing it
  // over does not forget it, and no new keep is needed between crashes.
  EXPECT_EQ(recovery.restore()["state"], kTwoTabs);

  // 220 is 61 seconds after the crash at 159, so the reload happens without asking and restore
  // works with no reload_chosen.
  EXPECT_EQ(recovery.crashed(220 * kSecond), PageRecovery::Step::Reload);  // a minute after the last
  EXPECT_EQ(recovery.restore()["recovered"], true);
}

TEST(PageRecovery, ACrashBeforeAnythingWasKeptRestoresNoTabs) {
  PageRecovery recovery;
  recovery.crashed(0);
  EXPECT_EQ(recovery.restore(), (json{{"recovered", true}, {"state", {{"tabs", json::array()}, {"active", nullptr}}}}));
}

}  // namespace
}  // namespace velira
