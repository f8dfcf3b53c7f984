// The install worker's channel to the window: any number of events, taken without waiting; the
// window learns of each new one through a wake call, and sees the channel closed once the
// sender is gone.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zanvel::installer {

struct WorkerEvent {
  enum class Kind { Progress, Finished, Failed };
  Kind kind = Kind::Progress;
  float fraction = 0.0f;             // Progress
  std::string text;                  // Progress: the step; Failed: the error's display text
  std::filesystem::path program;     // Finished: the installed program
  int exit_code = 0;                 // Failed

  static WorkerEvent progress(float fraction, std::string text) { return {Kind::Progress, fraction, std::move(text), {}, 0}; }
  static WorkerEvent finished(std::filesystem::path program) { return {Kind::Finished, 0.0f, {}, std::move(program), 0}; }
  static WorkerEvent failed(int exit_code, std::string message) { return {Kind::Failed, 0.0f, std::move(message), {}, exit_code}; }
};

struct ChannelState;

class EventSender {
 public:
  explicit EventSender(std::shared_ptr<ChannelState> state) : state_(std::move(state)) {}
  EventSender(EventSender&&) = default;
  EventSender& operator=(EventSender&&) = default;
  ~EventSender();

  // False when the receiver is gone; the event is dropped then.
  bool send(WorkerEvent event);

 private:
  std::shared_ptr<ChannelState> state_;
};

class EventReceiver {
 public:
  explicit EventReceiver(std::shared_ptr<ChannelState> state) : state_(std::move(state)) {}
  EventReceiver(EventReceiver&&) = default;
  EventReceiver& operator=(EventReceiver&&) = default;
  ~EventReceiver();

  struct Drained {
    std::vector<WorkerEvent> events;
    bool disconnected = false;  // the sender is gone and nothing is left
  };
  Drained drain();

 private:
  std::shared_ptr<ChannelState> state_;
};

// `wake` runs on the sending thread after each send and when the sender goes.
std::pair<EventSender, EventReceiver> make_channel(std::function<void()> wake);

// Sends; a gone receiver writes "progress receiver closed", "completion receiver closed" or
// "failure receiver closed" to standard error and the caller goes on.
void send_worker_event(EventSender& sender, WorkerEvent event);

}  // namespace zanvel::installer
