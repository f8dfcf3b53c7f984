#include "core/ink/ink_page.h"

#include <utility>

#include "core/ink/ink_events.h"
#include "core/json/record.h"
#include "core/log/log.h"
#include "core/runtime/timer.h"

namespace zanvel::ink {

std::vector<std::string> InkPageState::lines() const {
  std::lock_guard lock(lines_mutex_);
  return lines_;
}

std::optional<std::vector<std::string>> InkPageState::run_result() const {
  std::lock_guard lock(done_mutex_);
  return run_result_;
}

bool InkPageState::drawing_lost() const {
  std::lock_guard lock(done_mutex_);
  return drawing_lost_;
}

void InkPageState::start_drawing() {
  {
    std::lock_guard lock(lines_mutex_);
    lines_.clear();
  }
  std::lock_guard lock(done_mutex_);
  run_result_.reset();
  drawing_ = true;
  drawing_lost_ = false;
}

void InkPageState::mark_ready() {
  reloading_.store(false, std::memory_order_release);
  ready_.store(true, std::memory_order_release);
  ready_notify_.notify_waiters();
}

void InkPageState::page_ended(std::string_view reason) {
  ready_.store(false, std::memory_order_release);
  reloading_.store(true, std::memory_order_release);
  bool in_flight = false;
  {
    std::lock_guard lock(done_mutex_);
    in_flight = drawing_;
    if (in_flight) {
      run_result_ = std::vector<std::string>{page_ended_error(reason)};
      drawing_ = false;
      drawing_lost_ = true;
    }
  }
  if (!in_flight) return;
  done_notify_.notify_waiters();
  lines_notify_.notify_waiters();
}

void InkPageState::append_lines(std::vector<std::string> lines) {
  {
    std::lock_guard lock(lines_mutex_);
    lines_.insert(lines_.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
  }
  lines_notify_.notify_waiters();
}

void InkPageState::set_run_result(std::vector<std::string> errors) {
  {
    std::lock_guard lock(done_mutex_);
    run_result_ = std::move(errors);
    drawing_ = false;
  }
  done_notify_.notify_waiters();
}

void on_ready_event(InkPageState& state, std::string_view) { state.mark_ready(); }

void on_lines_event(InkPageState& state, std::string_view payload) {
  auto event = json::read_record<LinesEvent>(payload);
  if (event) state.append_lines(std::move(event->lines));
}

void on_done_event(InkPageState& state, std::string_view payload) {
  auto event = json::read_record<DoneEvent>(payload);
  if (event) state.set_run_result(std::move(event->errors));
}

void on_log_event(std::string_view payload) {
  const auto event = json::read_record<LogEvent>(payload);
  // The page's text could otherwise break the log into forged lines.
  if (event) log::write_line("ink: " + log::escape_controls(event->text));
}

void on_web_process_ended(InkPageState& state, std::string_view payload) {
  const auto event = json::read_record<WebProcessEndedEvent>(payload);
  state.page_ended(event ? std::string_view(event->reason) : std::string_view("no reason given"));
}

std::string page_ended_error(std::string_view reason) {
  return "the drawing was lost: the ink page's web process ended (" + std::string(reason) +
         ") and the page loads again";
}

boost::asio::awaitable<void> wait_until_ready(InkPageState& state) {
  for (;;) {
    auto wake = state.ready_notify().notified();
    if (state.ready()) co_return;
    co_await std::move(wake);
  }
}

boost::asio::awaitable<void> wait_for_lines(InkPageState& state, std::size_t count) {
  for (;;) {
    auto wake = state.lines_notify().notified();
    if (state.lines().size() >= count || state.drawing_lost()) co_return;
    co_await std::move(wake);
  }
}

boost::asio::awaitable<std::vector<std::string>> wait_for_run_result(InkPageState& state) {
  for (;;) {
    auto wake = state.done_notify().notified();
    if (auto result = state.run_result()) co_return std::move(*result);
    co_await std::move(wake);
  }
}

boost::asio::awaitable<bool> ready_within(InkPageState& state, runtime::Clock::duration limit) {
  auto outcome = co_await runtime::timeout(limit, wait_until_ready(state));
  co_return outcome.has_value();
}

boost::asio::awaitable<std::vector<std::string>> lines_within(InkPageState& state, runtime::Clock::duration limit) {
  (void)co_await runtime::timeout(limit, wait_for_lines(state, 1));
  co_return state.lines();
}

boost::asio::awaitable<std::optional<std::vector<std::string>>> run_result_within(InkPageState& state,
                                                                                  runtime::Clock::duration limit) {
  auto outcome = co_await runtime::timeout(limit, wait_for_run_result(state));
  if (outcome) co_return std::move(*outcome);
  co_return state.run_result();
}

}  // namespace zanvel::ink
