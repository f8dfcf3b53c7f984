// The round trip of a self-test thread to the main thread: a task posted through the app handle
// and a one-shot reply the calling thread blocks on. Call from any thread but the main thread.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/selftest/app_handle.h"
#include "core/runtime/oneshot.h"

namespace zanvel::selftest {

// What the task answers: its value or an error text given back unchanged.
template <class T>
using TaskReply = std::expected<T, std::string>;

// Runs `task` on the main thread and waits for its reply without a time limit. A refused post
// fails with `schedule` + ": the event loop is not running"; a task dropped unanswered with
// `receive` + ": receiving on a closed channel".
template <class T>
TaskReply<T> on_main_thread(const AppHandle& app, std::string_view schedule, std::string_view receive,
                            std::function<TaskReply<T>(shell::Shell&)> task) {
  auto [sender, receiver] = runtime::oneshot<TaskReply<T>>();
  auto shared_sender = std::make_shared<decltype(sender)>(std::move(sender));
  bool posted = app.post([shared_sender, task = std::move(task)](shell::Shell& shell) {
    shared_sender->send(task(shell));
  });
  if (!posted) return std::unexpected(std::string(schedule) + ": the event loop is not running");
  // A step that never runs is dropped with the sender, which closes the channel.
  shared_sender.reset();
  auto answer = receiver.wait();
  if (!answer) return std::unexpected(std::string(receive) + ": receiving on a closed channel");
  return std::move(*answer);
}

}  // namespace zanvel::selftest
