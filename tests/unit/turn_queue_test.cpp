/*
 * Checks that queued turns run one at a time in the order pushed. A turn starts when it reaches
 * the front and lasts until its Finish is called, which starts the next; turns still waiting when
 * the queue is destroyed are dropped instead. Recorder logs both events and keeps the Finish
 * callbacks, so each test decides when a turn ends.
 */
#include "host/core/turn_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velira {
namespace {

// Turns that record what happened to them and keep their Finish for later.
struct Recorder {
  std::vector<std::string> log;
  std::vector<TurnQueue::Finish> finishes;

  // The callbacks point back to this Recorder, and the queue's destructor may still call them, so
  // a Recorder must be declared before its queue.
  TurnQueue::Turn turn(const std::string& name, bool finish_at_once = false) {
    return {[this, name, finish_at_once](TurnQueue::Finish finish) {
              log.push_back("start " + name);
              if (finish_at_once) {
                finish();
              } else {
                finishes.push_back(std::move(finish));
              }
            },
            [this, name] { log.push_back("drop " + name); }};
  }
};

TEST(TurnQueue, ThirtyTurnsStartOneAtATimeInOrder) {
  Recorder recorder;
  TurnQueue queue;
  for (int i = 0; i < 30; ++i) queue.push(recorder.turn(std::to_string(i)));
  // The first turn starts inside push itself, leaving 29 of the 30 waiting.
  ASSERT_EQ(recorder.log, std::vector<std::string>{"start 0"});
  EXPECT_EQ(queue.waiting(), 29u);
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(recorder.finishes.size(), static_cast<std::size_t>(i + 1));
    EXPECT_EQ(recorder.log.back(), "start " + std::to_string(i));
    recorder.finishes.back()();
  }
  EXPECT_FALSE(queue.running());
  EXPECT_EQ(queue.waiting(), 0u);
}

TEST(TurnQueue, AStaleOrRepeatedFinishDoesNotStartAnotherTurn) {
  Recorder recorder;
  TurnQueue queue;
  queue.push(recorder.turn("a"));
  queue.push(recorder.turn("b"));
  queue.push(recorder.turn("c"));
  recorder.finishes[0]();
  recorder.finishes[0]();  // "a" again: "b" is still showing
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"start a", "start b"}));
  EXPECT_TRUE(queue.running());
}

TEST(TurnQueue, TurnsThatFinishAtOnceRunWithoutNesting) {
  Recorder recorder;
  TurnQueue queue;
  queue.push(recorder.turn("slow"));
  for (int i = 0; i < 100000; ++i) queue.push(recorder.turn("quick", true));
  queue.push(recorder.turn("last"));
  recorder.finishes[0]();  // a recursive start would overflow the stack here
  // One slow turn, 100000 quick ones and the last: 100002 starts and no drops.
  EXPECT_EQ(recorder.log.size(), 100002u);
  EXPECT_EQ(recorder.log.back(), "start last");
  EXPECT_TRUE(queue.running());
}

TEST(TurnQueue, GoingAwayDropsTheWaitingTurnsAndIgnoresLateFinishes) {
  Recorder recorder;
  {
    TurnQueue queue;
    // This turn has already started, so destroying the queue must not log a drop for it.
    queue.push(recorder.turn("shown"));
    queue.push(recorder.turn("x"));
    queue.push(recorder.turn("y"));
  }
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"start shown", "drop x", "drop y"}));
  recorder.finishes[0]();  // the box answered after its window went
  EXPECT_EQ(recorder.log.size(), 3u);
}

}  // namespace
}  // namespace velira
