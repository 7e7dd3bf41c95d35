/*
 * Tests the queue of files waiting for the page: launches append to it, and the pending_files
 * command empties it and replies with what it held.
 */
#include "host/core/pending_files.h"
#include "tests/unit/capturing_reply.h"

#include <gtest/gtest.h>

#include <thread>

namespace velira {
namespace {

nlohmann::json call_pending_files(RouteTable& table) {
  auto reply = std::make_shared<CapturingReply>();
  // The reply is read as soon as call returns, so the command has to answer before that.
  table.call({Access::AppWindows, "pending_files"}, Call{"main", true, {}, {}}, reply);
  EXPECT_TRUE(reply->rejected.empty());
  return reply->resolved;
}

TEST(PendingFiles, CommandDrainsOnceThenSeesOnlyLaterLaunches) {
  // The command works on this very object, as the later appends show. Declared before the table,
  // it also outlives it.
  PendingFiles pending({"a.pdf", "b.pdf"});
  RouteTable table;
  add_pending_files_command(table, pending);

  EXPECT_EQ(call_pending_files(table), nlohmann::json({"a.pdf", "b.pdf"}));
  EXPECT_EQ(call_pending_files(table), nlohmann::json::array());
  pending.append({"c.pdf", "a.pdf"});
  pending.append({"d.pdf"});
  EXPECT_EQ(call_pending_files(table), nlohmann::json({"c.pdf", "a.pdf", "d.pdf"}));
}

TEST(PendingFiles, ConcurrentAppendsLoseNothing) {
  PendingFiles pending;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&pending] {
      for (int i = 0; i < 500; ++i) pending.append({"x.pdf"});
    });
  }
  std::size_t drained = 0;
  // Drains while the threads may still be appending; the one after the joins collects the rest.
  // Four threads with 500 paths each make 2000, counted once each.
  for (int i = 0; i < 100; ++i) drained += pending.drain().size();
  for (auto& thread : threads) thread.join();
  drained += pending.drain().size();
  EXPECT_EQ(drained, 2000u);
}

}  // namespace
}  // namespace velira
