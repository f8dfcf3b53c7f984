// The small error values of the runtime's waits, channels and tasks. Plain values; safe to copy
// between threads.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace zanvel::runtime {

// The other side of a channel, watch or oneshot is gone.
struct ChannelClosed {
  std::string message() const { return "channel closed"; }
};

// A `timeout` ran out before its operation finished.
struct TimedOut {
  std::string message() const { return "operation timed out"; }
};

enum class TrySendError {
  Full,    // no free slot right now
  Closed,  // the receiver is gone or closed the channel
};

// Why a broadcast receive gave no value.
struct RecvError {
  enum Kind {
    Lagged,  // the receiver fell more than capacity behind; `missed` values are lost
    Closed,  // every sender is gone and nothing is left
    Empty,   // try_recv only: nothing new yet
  };
  Kind kind;
  std::uint64_t missed = 0;
};

// Why a task gave no value.
struct TaskError {
  enum Kind {
    Aborted,  // abort() took effect
    Failed,   // the task ended with an exception; `message` is its what()
  };
  Kind kind;
  std::string message;

  static TaskError aborted() { return {Aborted, "task aborted"}; }
  static TaskError failed(std::string what) { return {Failed, std::move(what)}; }
};

}  // namespace zanvel::runtime
