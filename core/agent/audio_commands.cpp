#include "core/agent/audio_commands.h"

namespace zanvel::agent {

bool AudioCommandSender::send(SystemAudioCommand command) const {
  detail::AudioCommandQueue& queue = *owner_->queue;
  {
    std::lock_guard lock(queue.mutex);
    if (queue.receiver_gone) return false;
    queue.items.push_back(std::move(command));
  }
  queue.arrived.notify_one();
  return true;
}

AudioCommandSender::Owner::~Owner() {
  {
    std::lock_guard lock(queue->mutex);
    queue->senders_gone = true;
  }
  queue->arrived.notify_all();
}

AudioCommandReceiver::~AudioCommandReceiver() {
  if (!queue_) return;
  std::deque<SystemAudioCommand> dropped;
  std::lock_guard lock(queue_->mutex);
  queue_->receiver_gone = true;
  // Dropped after the unlock: a Start's reply sender wakes its waiter.
  dropped.swap(queue_->items);
}

AudioCommandTake AudioCommandReceiver::try_take() {
  std::lock_guard lock(queue_->mutex);
  if (!queue_->items.empty()) {
    SystemAudioCommand command = std::move(queue_->items.front());
    queue_->items.pop_front();
    return command;
  }
  if (queue_->senders_gone) return AudioCommandClosed{};
  return std::monostate{};
}

std::optional<SystemAudioCommand> AudioCommandReceiver::wait() {
  std::unique_lock lock(queue_->mutex);
  queue_->arrived.wait(lock, [&] { return !queue_->items.empty() || queue_->senders_gone; });
  if (queue_->items.empty()) return std::nullopt;
  SystemAudioCommand command = std::move(queue_->items.front());
  queue_->items.pop_front();
  return command;
}

std::pair<AudioCommandSender, AudioCommandReceiver> audio_command_queue() {
  auto queue = std::make_shared<detail::AudioCommandQueue>();
  return {AudioCommandSender(std::make_shared<AudioCommandSender::Owner>(queue)), AudioCommandReceiver(queue)};
}

}  // namespace zanvel::agent
