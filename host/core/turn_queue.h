#pragma once
// Things shown one at a time: a turn starts when the one before it has
// finished, in the order they came. The message boxes of a window queue
// here, so a page that asks for thirty gets one box, then the next.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace velira {

class TurnQueue {
 public:
  // Ends the turn it was handed to; later calls, and calls after the queue
  // has gone, do nothing.
  using Finish = std::function<void()>;

  struct Turn {
    std::function<void(Finish)> start;  // shows the thing; calls Finish once it is done with
    std::function<void()> drop;         // the queue goes before the turn could start
  };

  TurnQueue() = default;
  TurnQueue(const TurnQueue&) = delete;
  TurnQueue& operator=(const TurnQueue&) = delete;
  // Drops the turns still waiting, in order.
  ~TurnQueue();

  // Starts `turn` now when no turn is running, else after those before it.
  void push(Turn turn);

  bool running() const { return state_->running; }
  std::size_t waiting() const { return state_->waiting.size(); }

 private:
  struct State {
    std::deque<Turn> waiting;
    bool running = false;
    bool starting = false;  // inside start_next: a finish from within only flags it
    std::uint64_t turn = 0;
  };
  static void start_next(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace velira
