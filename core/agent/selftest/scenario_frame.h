// The frame every voice agent scenario runs in: its own OS thread named after it, its own
// one-worker runtime and a scratch home inside the self-test's home, removed afterwards; the
// step waits on the agent's notices; the two halves of a conversation under one deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/agent/agent_messages.h"
#include "core/agent/selftest/scenario_error.h"
#include "core/runtime/broadcast.h"
#include "core/runtime/runtime.h"
#include "core/selftest/context.h"

namespace zanvel::agent::selftest {

using ScenarioResult = std::expected<void, ScenarioError>;
using NoticeReceiver = runtime::BroadcastReceiver<AgentNotice>;

// The limit of each step wait and of the joined halves.
inline constexpr std::chrono::seconds kStepLimit{8};
inline constexpr double kDefaultSoakLength = 160.0;

// What a scenario body gets: its scratch home and the runtime it runs on.
struct ScenarioPlace {
  std::filesystem::path home;
  runtime::Runtime& runtime;
};
using ScenarioBody = std::function<boost::asio::awaitable<ScenarioResult>(ScenarioPlace)>;

// Candidate names for make_scratch_home; `reseed` asks for a fresh seed from the system.
using NameSource = std::function<std::string(bool reseed)>;

// ".tmp" and 6 random letters or digits.
std::string random_scratch_name(bool reseed);

// A new folder in `base` (made absolute) under the first free name `names` gives: at most 65536
// tries, reseeded before the fourth; "too many temporary files exist" after the last.
std::expected<std::filesystem::path, ScenarioError> make_scratch_home(const std::filesystem::path& base,
                                                                      const NameSource& names = &random_scratch_name);

// Scratch home, runtime, body, then both torn down (the folder on every outcome); runs on the
// calling thread.
ScenarioResult block_on_flow(const std::filesystem::path& home, const ScenarioBody& body);

// Success, a failure, or none when the body threw.
using ScenarioOutcome = std::optional<ScenarioResult>;

// The body of a scenario's thread: names the thread, runs block_on_flow and catches what it
// throws.
ScenarioOutcome scenario_thread_main(const std::string& name, const std::filesystem::path& home,
                                     const ScenarioBody& body);

// The outcome as the test's flag; a failure goes to the log and standard error, a throw to
// standard error.
bool report_outcome(const std::string& name, const ScenarioOutcome& outcome);

// The registry entry's work: scenario_thread_main on a thread of its own, awaited without
// blocking the caller's runtime; true when the body succeeded.
boost::asio::awaitable<bool> scenario_entry(std::string name, std::filesystem::path home, ScenarioBody body);

// The first argument that is empty or does not begin with "-", as a decimal number; 160 when
// there is none, it does not parse, or it is not finite or above one day (86400).
double soak_length(const std::vector<std::string>& args);

// The silence of a soak of `seconds`: at least 1 s, also for NaN.
runtime::Clock::duration soak_duration(double seconds);

using EventRule = std::function<bool(const AgentNotice&)>;

// The first notice `accepts` takes within 8 s; Check `label` on a Failed notice, a closed or
// lagging subscription, or the limit. Not a coroutine itself: temporaries may be passed.
boost::asio::awaitable<std::expected<AgentNotice, ScenarioError>> expect_event(NoticeReceiver& notices,
                                                                         std::string_view label, EventRule accepts);

// The first notice `accepts` takes within 8 s, Failed notices skipped; Check `label` on a closed
// or lagging subscription or the limit.
boost::asio::awaitable<std::expected<AgentNotice, ScenarioError>> wait_event_skipping_failures(
    NoticeReceiver& notices, std::string_view label, EventRule accepts);

template <class N>
bool is_notice(const AgentNotice& notice) {
  return std::holds_alternative<N>(notice);
}

// Both halves on the caller's executor; the first failure, or Check "<name> deadline" after 8 s.
// The half that is left is cancelled. Name the halves in locals before awaiting this.
boost::asio::awaitable<ScenarioResult> run_halves(std::string_view name, boost::asio::awaitable<ScenarioResult> mock,
                                                  boost::asio::awaitable<ScenarioResult> client);

// Pauses the process clock, auto-advancing while the scenario's runtime is idle; resumes it
// on every way out.
class PausedClock {
 public:
  explicit PausedClock(const runtime::Runtime& runtime);
  PausedClock(const PausedClock&) = delete;
  PausedClock& operator=(const PausedClock&) = delete;
  ~PausedClock() { resume(); }
  void resume();

 private:
  bool paused_ = true;
};

// Check `label` unless `holds`.
ScenarioResult check(bool holds, std::string_view label);

}  // namespace zanvel::agent::selftest
