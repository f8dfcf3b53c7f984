// Doubles of the registry's ports for the sub-agent self-tests: a scripted companion app that
// answers every command line from a small shared state and writes it down, a summarizer that
// echoes the agent's text, an observer that keeps the failure notices and a consent flag. None
// starts a process or touches the disk. Each double is safe from any thread; the mock state is
// answered under its own lock, one command at a time.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/subagents/ports.h"
#include "core/subagents/registry.h"

namespace zanvel::subagents::selftest_mock {

struct MockState {
  std::mutex mutex;
  std::vector<std::string> calls;
  bool down = false;
  bool added = false;
  std::string state;
  std::string picked_path;
  bool fail_project_list = false;
};

class MockDeskRunner final : public DeskRunner {
 public:
  explicit MockDeskRunner(std::shared_ptr<MockState> inner) : inner_(std::move(inner)) {}
  std::string describe() const override;
  boost::asio::awaitable<DeskOutput> output(std::string program, std::vector<std::string> args, DeskEnv env,
                                            std::chrono::nanoseconds timeout) override;
  bool spawn(const std::string& program, const std::vector<std::string>& args, const DeskEnv& env) override;

 private:
  std::shared_ptr<MockState> inner_;
};

std::shared_ptr<MockState> new_state(std::string picked_path);
ZanvelAgents mock_desk(std::shared_ptr<MockState> state);
void clear_calls(MockState& state);
std::string calls_text(MockState& state);
void clear_added(MockState& state);
void set_state(MockState& state, std::string value);

// The scripted answer to one command line; the caller holds the state's lock.
DeskOutput answer_command(MockState& state, const std::vector<std::string>& args);
// A "launch" spawn: recorded, and the app counts as running. The caller holds the lock.
void record_launch(MockState& state, const std::vector<std::string>& args);
// The fixed thread record of a state word; "{}" for any other. Besides the self-tests' states,
// "running_output" is a running thread whose agent has written one line (for the benches); a
// thread start keeps it, as it keeps "ready_result".
std::string thread_json(std::string_view state);

class ScriptedSummarizer final : public Summarizer {
 public:
  ScriptedSummarizer(std::shared_ptr<std::vector<bool>> log, std::shared_ptr<std::mutex> log_mutex,
                     std::function<bool()> probe)
      : log_(std::move(log)), log_mutex_(std::move(log_mutex)), probe_(std::move(probe)) {}
  std::string describe() const override { return "ScriptedSummarizer { .. }"; }
  boost::asio::awaitable<std::optional<std::string>> summarize(std::string prompt) override;
  std::vector<bool> flags() const;

 private:
  std::shared_ptr<std::vector<bool>> log_;
  std::shared_ptr<std::mutex> log_mutex_;
  std::function<bool()> probe_;
};

class FlagConsent final : public Consent {
 public:
  explicit FlagConsent(std::shared_ptr<std::atomic<bool>> allowed) : allowed_(std::move(allowed)) {}
  std::string describe() const override;
  boost::asio::awaitable<bool> ask(std::string title, std::string detail) override;

 private:
  std::shared_ptr<std::atomic<bool>> allowed_;
};

class RecordingObserver final : public Observer {
 public:
  std::string describe() const override;
  void heads_changed(std::vector<HeadSnapshot>, std::vector<RunningAgentJob>) override {}
  void notice(std::string text) override;
  std::vector<std::string> problems() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> problems_;
};

// Whether the registry shows any head.
bool heads_showing(Subagents& registry);
// Whether some job's head offers a prompt.
bool prompt_showing(Subagents& registry);

}  // namespace zanvel::subagents::selftest_mock
