/*
 * Covers the texts that pass between the host and its pages: the script that delivers a host
 * event, the payload of a file drop, and the message by which a page reports a drop.
 */
#include "host/core/page_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velira {
namespace {

using nlohmann::json;

TEST(PageScripts, HostEventsGoToTheBridgesListeners) {
  EXPECT_EQ(host_event_script("open-file", json::array({"/a.pdf"})),
            "window.__veliraHostEmit && window.__veliraHostEmit(\"open-file\", [\"/a.pdf\"]);");
}

TEST(PageScripts, FileDropPayload) {
  EXPECT_EQ(file_drop_payload({"/a.pdf", "/b c.pdf"}, 10, 20),
            json::parse(R"({"type":"drop","paths":["/a.pdf","/b c.pdf"],"position":{"x":10,"y":20}})"));
  // No paths must still give an empty list, not null.
  EXPECT_EQ(file_drop_payload({}, 0, 0)["paths"], json::array());
}

TEST(PageScripts, ReportedFileDropsOnly) {
  // Negative coordinates are accepted; only whole numbers count, as the 1.5 below shows.
  const auto drop = reported_file_drop(R"({"kind":"velira:file-drop","position":{"x":5,"y":-7}})");
  ASSERT_TRUE(drop);
  EXPECT_EQ(drop->x, 5);
  EXPECT_EQ(drop->y, -7);
  // Text that is not JSON, or is JSON of another shape, must give an empty result and not throw.
  // The last entry is well-formed but nested 100 lists deep.
  for (const std::string& other : std::vector<std::string>{"", "drop", "[]", R"({"kind":"other","position":{"x":1,"y":1}})", R"({"kind":3})",
        R"({"kind":"velira:file-drop"})", R"({"kind":"velira:file-drop","position":{"x":"1","y":1}})",
        R"({"kind":"velira:file-drop","position":{"x":1.5,"y":1}})",
        R"({"kind":"velira:file-drop","position":[1,1]})", std::string(100, '[') + std::string(100, ']')}) {
    EXPECT_FALSE(reported_file_drop(other)) << other;
  }
}

}  // namespace
}  // namespace velira
