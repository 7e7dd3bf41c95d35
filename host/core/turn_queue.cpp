#include "host/core/turn_queue.h"

#include <utility>

namespace velira {

TurnQueue::~TurnQueue() {
  auto waiting = std::exchange(state_->waiting, {});
  state_->running = true;  // a finish from a drop must not start anything
  for (auto& turn : waiting) {
    if (turn.drop) turn.drop();
  }
}

void TurnQueue::push(Turn turn) {
  state_->waiting.push_back(std::move(turn));
  if (!state_->running) start_next(state_);
}

void TurnQueue::start_next(const std::shared_ptr<State>& state) {
  if (state->starting) return;  // the loop below picks the next turn up
  state->starting = true;
  // A turn that finishes inside its own start lets the next one start here,
  // without recursion.
  while (!state->running && !state->waiting.empty()) {
    Turn turn = std::move(state->waiting.front());
    state->waiting.pop_front();
    state->running = true;
    const std::uint64_t id = ++state->turn;
    std::weak_ptr<State> weak = state;
    turn.start([weak, id] {
      const auto alive = weak.lock();
      if (!alive || !alive->running || alive->turn != id) return;
      alive->running = false;
      start_next(alive);
    });
  }
  state->starting = false;
}

}  // namespace velira
