/*
 * Drives `serve_bridge_call` with a small route table and checks what reaches the handlers and the
 * reply. A `BodyRequest` supplies the body and counts reads, the fixture's two handlers record
 * what they were given, and a `CapturingReply` keeps the answer. Because the jobs run inline, the
 * reply is filled in by the time `serve` returns, so tests can look at it straight away.
 */
#include "host/core/bridge_call.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/core/bridge_request.h"
#include "tests/unit/capturing_reply.h"

namespace velira {
namespace {

// Jobs run at once, on this thread: the order the bridge gives them in is
// the order they run.
const BridgeThreads kInline{[](Job job) { job(); }, [](Job job) { job(); }};

// A request whose body reader serves `body` and counts its reads.
struct BodyRequest {
  std::string body;
  int reads = 0;

  CommandRequest request(const char* content_type) {
    CommandRequest made;
    made.headers["content-type"] = content_type;
    std::size_t at = 0;
    // The reader holds a pointer to this object, so the BodyRequest must outlive the requests made
    // from it. The position `at` belongs to the reader itself and starts at 0 for each request,
    // while `reads` adds up over all of them.
    made.read_body = [this, at](void* buffer, std::size_t size) mutable -> std::optional<std::size_t> {
      ++reads;
      const std::size_t count = std::min(size, body.size() - at);
      std::memcpy(buffer, body.data() + at, count);
      at += count;
      return count;
    };
    return made;
  }
};

class BridgeCall : public testing::Test {
 protected:
  void SetUp() override {
    routes_.add_operation("app.version", [this](const Call& call, ReplyPtr reply) {
      seen_args_ = call.args;
      reply->resolve("1.0");
    });
    routes_.add_command("save_pdf", [this](const Call& call, ReplyPtr reply) {
      // Records only whether a reader was still attached; the body is left unread, which lets the
      // test expect zero reads.
      streamed_ = static_cast<bool>(call.request.read_body);
      reply->resolve(nullptr);
    }, RouteBody::Streamed);
  }

  std::shared_ptr<CapturingReply> serve(std::string_view path, Call call) {
    auto reply = std::make_shared<CapturingReply>();
    serve_bridge_call(routes_, path, std::move(call), reply, kInline);
    return reply;
  }

  RouteTable routes_;
  nlohmann::json seen_args_;
  bool streamed_ = false;
};

TEST_F(BridgeCall, AnOperationGetsItsParsedArguments) {
  BodyRequest body{R"({"event": "open-file"})"};
  const auto reply = serve("/op/app.version", Call{"main", true, body.request("application/json"), {}});
  EXPECT_EQ(reply->resolved, "1.0");
  EXPECT_EQ(seen_args_, nlohmann::json({{"event", "open-file"}}));
}

TEST_F(BridgeCall, RefusedCallsAreAnsweredBeforeAnyOfTheBodyIsRead) {
  BodyRequest body{"{}"};
  EXPECT_EQ(serve("/op/app.version", Call{"other", true, body.request("application/json"), {}})->rejected,
            "app.version not allowed");
  EXPECT_EQ(serve("/nowhere", Call{"main", true, body.request("application/json"), {}})->rejected,
            "unknown bridge request /nowhere");
  // Only the header claims a length one byte over the limit; the real body is still two bytes. The
  // refusal therefore has to come from the declared length. The closing check of `reads` covers
  // all three refusals, since they share one BodyRequest.
  CommandRequest declared = body.request("application/json");
  declared.headers["content-length"] = std::to_string(kMaxBodyBytes + 1);
  const auto too_large = serve("/op/app.version", Call{"main", true, declared, {}});
  EXPECT_EQ(too_large->status, kBodyTooLargeStatus);
  EXPECT_EQ(body.reads, 0);
}

TEST_F(BridgeCall, AStreamingRouteReadsItsOwnBody) {
  BodyRequest body{"%PDF-1.7"};
  EXPECT_EQ(serve("/command/save_pdf", Call{"main", true, body.request("application/octet-stream"), {}})->rejected, "");
  EXPECT_TRUE(streamed_);
  EXPECT_EQ(body.reads, 0);
}

// Null `seen_args_` shows that the handler did not run, as a parsed body would have replaced it.
TEST_F(BridgeCall, ArgumentsThatAreNotJsonAreRefused) {
  BodyRequest body{"{not json"};
  EXPECT_FALSE(serve("/op/app.version", Call{"main", true, body.request("application/json"), {}})->rejected.empty());
  EXPECT_TRUE(seen_args_.is_null());
}

}  // namespace
}  // namespace velira
