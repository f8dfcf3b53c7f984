#include "setup/worker_channel.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace zanvel::installer {

struct ChannelState {
  std::mutex mutex;
  std::deque<WorkerEvent> queue;
  bool sender_gone = false;
  bool receiver_gone = false;
  std::function<void()> wake;
};

EventSender::~EventSender() {
  if (!state_) return;
  bool receiver_gone = false;
  {
    std::lock_guard lock(state_->mutex);
    state_->sender_gone = true;
    receiver_gone = state_->receiver_gone;
  }
  if (!receiver_gone && state_->wake) state_->wake();
}

bool EventSender::send(WorkerEvent event) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->receiver_gone) return false;
    state_->queue.push_back(std::move(event));
  }
  if (state_->wake) state_->wake();
  return true;
}

EventReceiver::~EventReceiver() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->receiver_gone = true;
  state_->queue.clear();
}

EventReceiver::Drained EventReceiver::drain() {
  std::lock_guard lock(state_->mutex);
  Drained drained;
  drained.events.assign(std::make_move_iterator(state_->queue.begin()), std::make_move_iterator(state_->queue.end()));
  state_->queue.clear();
  drained.disconnected = state_->sender_gone;
  return drained;
}

std::pair<EventSender, EventReceiver> make_channel(std::function<void()> wake) {
  auto state = std::make_shared<ChannelState>();
  state->wake = std::move(wake);
  return {EventSender(state), EventReceiver(state)};
}

void send_worker_event(EventSender& sender, WorkerEvent event) {
  const WorkerEvent::Kind kind = event.kind;
  if (sender.send(std::move(event))) return;
  const char* line = kind == WorkerEvent::Kind::Progress   ? "progress receiver closed\n"
                     : kind == WorkerEvent::Kind::Finished ? "completion receiver closed\n"
                                                           : "failure receiver closed\n";
  std::fputs(line, stderr);
}

}  // namespace zanvel::installer
