// What the ink overlay page has reported during one opening: its ready flag, the lines it drew
// and the result of its last run, each with a notifier, plus the handlers of its events. The
// opener creates one InkPageState, binds the handlers to it for the page's events, and waits on
// the notifiers. Handlers may run on any thread; a payload that does not read changes nothing
// and wakes nobody. A wake-up reaches only tasks already waiting, so a waiter takes the
// notifier's `notified()`, looks at the state, and only then awaits (the wait_* helpers do so).
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/runtime/clock.h"
#include "core/runtime/notify.h"

namespace zanvel::ink {

class InkPageState {
 public:
  bool ready() const { return ready_.load(std::memory_order_acquire); }
  std::vector<std::string> lines() const;
  // The errors of the last finished run; none before the first run finishes.
  std::optional<std::vector<std::string>> run_result() const;
  // The web process ended under the current drawing.
  bool drawing_lost() const;

  runtime::Notify& ready_notify() { return ready_notify_; }
  runtime::Notify& lines_notify() { return lines_notify_; }
  runtime::Notify& done_notify() { return done_notify_; }

  // Between the end of the page's web process and the reloaded page's "ink-ready".
  bool reloading() const { return reloading_.load(std::memory_order_acquire); }

  // A new drawing: the lines and the run result of the previous one are forgotten.
  void start_drawing();
  void mark_ready();
  void append_lines(std::vector<std::string> lines);
  void set_run_result(std::vector<std::string> errors);
  // The page's web process ended (`reason`: why): a drawing in flight ends at once with an error
  // that says so, the waiters for its lines wake, and the page is not ready until it says so again.
  void page_ended(std::string_view reason);

 private:
  std::atomic<bool> ready_{false};
  std::atomic<bool> reloading_{false};
  runtime::Notify ready_notify_;
  mutable std::mutex lines_mutex_;
  std::vector<std::string> lines_;
  runtime::Notify lines_notify_;
  mutable std::mutex done_mutex_;
  std::optional<std::vector<std::string>> run_result_;
  // A drawing began and has no run result yet.
  bool drawing_ = false;
  // The web process ended under the current drawing: no more lines come for it.
  bool drawing_lost_ = false;
  runtime::Notify done_notify_;
};

// "ink-ready": the payload is not read.
void on_ready_event(InkPageState& state, std::string_view payload);
// "ink-lines": appends the event's lines in order.
void on_lines_event(InkPageState& state, std::string_view payload);
// "ink-done": the event's errors replace the run result.
void on_done_event(InkPageState& state, std::string_view payload);
// "ink-log": logs "ink: " and the text.
void on_log_event(std::string_view payload);
// The shell's word that the page's web process ended: {"reason": text}.
void on_web_process_ended(InkPageState& state, std::string_view payload);

// The error of a drawing whose page's web process ended under it.
std::string page_ended_error(std::string_view reason);

// Each finishes once the condition holds, checking it before the first wait and after every
// wake-up. Bound them with a timer or a cancellation slot: the page may never report.
boost::asio::awaitable<void> wait_until_ready(InkPageState& state);
boost::asio::awaitable<void> wait_for_lines(InkPageState& state, std::size_t count);
boost::asio::awaitable<std::vector<std::string>> wait_for_run_result(InkPageState& state);

// The same bounded by `limit`: whether the page became ready; the lines as soon as there are
// any or the drawing is lost, else those at the limit; the run result as soon as there is one,
// else the one at the limit.
boost::asio::awaitable<bool> ready_within(InkPageState& state, runtime::Clock::duration limit);
boost::asio::awaitable<std::vector<std::string>> lines_within(InkPageState& state, runtime::Clock::duration limit);
boost::asio::awaitable<std::optional<std::vector<std::string>>> run_result_within(InkPageState& state,
                                                                                  runtime::Clock::duration limit);

}  // namespace zanvel::ink
