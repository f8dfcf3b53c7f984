#include "core/agent/selftest/scenario_frame.h"

#include <pthread.h>

#include <charconv>
#include <cmath>
#include <iostream>
#include <random>
#include <system_error>
#include <thread>

#include <boost/asio/this_coro.hpp>

#include "core/home/home.h"
#include "core/log/log.h"
#include "core/runtime/channel.h"
#include "core/runtime/clock.h"
#include "core/runtime/task.h"
#include "core/runtime/timer.h"

namespace zanvel::agent::selftest {

namespace asio = boost::asio;

namespace {

constexpr std::size_t kNameTries = 65536;
constexpr std::size_t kReseedBeforeTry = 3;
constexpr double kLongestSoak = 86400.0;
constexpr double kShortestSoak = 1.0;
constexpr std::string_view kNameAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Removes the scratch home when the flow leaves, whatever the outcome.
struct RemovedOnExit {
  std::filesystem::path path;
  ~RemovedOnExit() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

std::optional<double> parse_decimal(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

asio::awaitable<void> send_result(asio::awaitable<ScenarioResult> work, runtime::Sender<ScenarioResult> results) {
  ScenarioResult result = co_await std::move(work);
  co_await results.send(std::move(result));
}

asio::awaitable<ScenarioResult> first_failure(runtime::Receiver<ScenarioResult>& results) {
  for (int finished = 0; finished < 2; ++finished) {
    auto result = co_await results.recv();
    if (!result) co_return std::unexpected(ScenarioError::check("halves ended without a result"));
    if (!*result) co_return std::move(*result);
  }
  co_return ScenarioResult{};
}

asio::awaitable<std::expected<AgentNotice, ScenarioError>> wait_event(NoticeReceiver& notices, std::string label,
                                                                       EventRule accepts, bool failures_end_it) {
  const auto deadline = runtime::Clock::now() + kStepLimit;
  while (true) {
    auto next = co_await runtime::timeout(deadline - runtime::Clock::now(), notices.recv());
    if (!next || !*next) co_return std::unexpected(ScenarioError::check(label));
    if (is_notice<notice::Failed>(**next) && failures_end_it) co_return std::unexpected(ScenarioError::check(label));
    if (accepts(**next)) co_return std::move(**next);
  }
}

}  // namespace

std::string random_scratch_name(bool reseed) {
  thread_local std::mt19937 random(std::random_device{}());
  if (reseed) random.seed(std::random_device{}());
  std::uniform_int_distribution<std::size_t> pick(0, kNameAlphabet.size() - 1);
  std::string name = ".tmp";
  for (int i = 0; i < 6; ++i) name += kNameAlphabet[pick(random)];
  return name;
}

std::expected<std::filesystem::path, ScenarioError> make_scratch_home(const std::filesystem::path& base,
                                                                      const NameSource& names) {
  std::error_code error;
  const auto folder = std::filesystem::absolute(base, error);
  if (error) return std::unexpected(ScenarioError::io(error.message()));
  for (std::size_t attempt = 0; attempt < kNameTries; ++attempt) {
    const auto path = folder / names(attempt == kReseedBeforeTry);
    if (std::filesystem::create_directory(path, error)) return path;
    if (error) return std::unexpected(ScenarioError::io(error.message() + " at path \"" + path.string() + "\""));
  }
  return std::unexpected(ScenarioError::io("too many temporary files exist"));
}

ScenarioResult block_on_flow(const std::filesystem::path& home, const ScenarioBody& body) {
  auto scratch = make_scratch_home(home);
  if (!scratch) return std::unexpected(scratch.error());
  RemovedOnExit removed{*scratch};
  auto made = home::make_home_dir(*scratch, std::nullopt);
  if (!made) return std::unexpected(ScenarioError::settings(made.error().message()));
  auto runtime = runtime::Runtime::create({.workers = 1, .blocking_threads = 2});
  if (!runtime) return std::unexpected(ScenarioError::io(runtime.error().message));
  ScenarioResult result = (*runtime)->block_on(body(ScenarioPlace{*made, **runtime}));
  (*runtime)->shutdown();
  return result;
}

ScenarioOutcome scenario_thread_main(const std::string& name, const std::filesystem::path& home,
                                     const ScenarioBody& body) {
  ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
  try {
    return block_on_flow(home, body);
  } catch (...) {
    return std::nullopt;
  }
}

bool report_outcome(const std::string& name, const ScenarioOutcome& outcome) {
  if (!outcome) {
    std::cerr << name << " selftest thread panicked\n";
    return false;
  }
  if (!*outcome) {
    const std::string text = outcome->error().to_string();
    log::write_line(name + " selftest: " + text);
    std::cerr << name << " selftest failed: " << text << '\n';
    return false;
  }
  return true;
}

asio::awaitable<bool> scenario_entry(std::string name, std::filesystem::path home, ScenarioBody body) {
  // The thread hands its outcome over the channel, so the caller's runtime only waits.
  auto [done_tx, done] = runtime::channel<ScenarioOutcome>(1);
  try {
    std::thread([name, home, body, done_tx] { (void)done_tx.try_send(scenario_thread_main(name, home, body)); })
        .detach();
  } catch (const std::system_error& error) {
    std::cerr << name << " selftest thread did not start: " << error.what() << '\n';
    co_return false;
  }
  auto outcome = co_await done.recv();
  co_return outcome && report_outcome(name, *outcome);
}

double soak_length(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (!arg.empty() && arg.front() == '-') continue;
    const auto value = parse_decimal(arg);
    if (!value || !std::isfinite(*value) || *value > kLongestSoak) return kDefaultSoakLength;
    return *value;
  }
  return kDefaultSoakLength;
}

runtime::Clock::duration soak_duration(double seconds) {
  const double counted = seconds >= kShortestSoak ? std::min(seconds, kLongestSoak) : kShortestSoak;
  return std::chrono::duration_cast<runtime::Clock::duration>(std::chrono::duration<double>(counted));
}

asio::awaitable<std::expected<AgentNotice, ScenarioError>> expect_event(NoticeReceiver& notices,
                                                                         std::string_view label, EventRule accepts) {
  return wait_event(notices, std::string(label), std::move(accepts), true);
}

asio::awaitable<std::expected<AgentNotice, ScenarioError>> wait_event_skipping_failures(NoticeReceiver& notices,
                                                                                         std::string_view label,
                                                                                         EventRule accepts) {
  return wait_event(notices, std::string(label), std::move(accepts), false);
}

asio::awaitable<ScenarioResult> run_halves(std::string_view name, asio::awaitable<ScenarioResult> mock,
                                           asio::awaitable<ScenarioResult> client) {
  auto executor = co_await asio::this_coro::executor;
  auto [results_tx, results] = runtime::channel<ScenarioResult>(2);
  runtime::AbortOnDrop<void> server(runtime::spawn(executor, send_result(std::move(mock), results_tx)));
  runtime::AbortOnDrop<void> driver(runtime::spawn(executor, send_result(std::move(client), results_tx)));
  auto joined = co_await runtime::timeout(kStepLimit, first_failure(results));
  if (!joined) co_return std::unexpected(ScenarioError::check(std::string(name) + " deadline"));
  co_return std::move(*joined);
}

PausedClock::PausedClock(const runtime::Runtime& runtime) { runtime::clock::pause(runtime::AutoAdvance::On, runtime); }

void PausedClock::resume() {
  if (paused_) runtime::clock::resume();
  paused_ = false;
}

ScenarioResult check(bool holds, std::string_view label) {
  if (holds) return {};
  return std::unexpected(ScenarioError::check(std::string(label)));
}

}  // namespace zanvel::agent::selftest
