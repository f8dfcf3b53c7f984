// The records of the live picture of coding work outside the assistant (connected sessions,
// handed-off jobs, island items, questions) and the ports the bridge reaches through. Records
// are plain values, each holder keeps its own copy; the ports are safe to call from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

namespace zanvel::agent_bridge {

using Json = nlohmann::json;

struct PromptOption {
  std::string label;
  std::string description;
  friend bool operator==(const PromptOption&, const PromptOption&) = default;
};

struct PromptQuestion {
  std::string id;
  std::string header;
  std::string question;
  std::vector<PromptOption> options;
  bool multi_select = false;
  friend bool operator==(const PromptQuestion&, const PromptQuestion&) = default;
};

struct ConnectedSession {
  std::uint64_t conn_id = 0;
  std::string agent;
  std::string session_id;
  std::string title;
  std::string cwd;
  std::string surface;
  std::int64_t pid = 0;
  std::string tty;
  std::string pane_id;
  std::string transcript_path;
  std::string state;
  std::string latest_output;
  std::string step;
  std::uint64_t step_index = 0;
  std::uint64_t total_steps = 0;
  std::optional<double> progress;
  std::vector<std::string> capabilities;
  std::string thread_id;
  friend bool operator==(const ConnectedSession&, const ConnectedSession&) = default;
};

struct LiveProgress {
  std::string output;
  std::string step;
  std::uint64_t step_index = 0;
  std::uint64_t total_steps = 0;
  std::optional<double> progress;
  friend bool operator==(const LiveProgress&, const LiveProgress&) = default;
};

struct RunningAgentJob {
  std::string id;
  std::string name;
  std::string agent;
  std::string step;
  std::string latest_output;
  bool can_steer = false;
  std::uint64_t step_index = 0;
  std::uint64_t total_steps = 0;
  std::optional<double> progress;
  std::uint64_t started_at_epoch_ms = 0;
  friend bool operator==(const RunningAgentJob&, const RunningAgentJob&) = default;
};

enum class PromptKind { AgentQuestion, AgentFinished, ZanvelQuestion };

struct IslandPromptItem {
  std::string id;
  PromptKind kind = PromptKind::AgentQuestion;
  std::string agent;
  std::string session_id;
  std::string session_title;
  std::string cwd;
  std::string surface;
  std::string preview;
  std::string summary;
  std::vector<PromptQuestion> questions;
  std::chrono::system_clock::time_point created_at{};
  friend bool operator==(const IslandPromptItem&, const IslandPromptItem&) = default;
};

struct HeadSnapshot {
  std::string id;
  bool thinking = false;
  std::vector<IslandPromptItem> prompts;
  bool can_leave_unread = false;
  friend bool operator==(const HeadSnapshot&, const HeadSnapshot&) = default;
};

// "agentQuestion", "agentFinished", "zanvelQuestion".
const char* kind_word(PromptKind kind);

// Diagnostic text forms naming the record and each field in declaration order.
std::string describe(const PromptOption& option);
std::string describe(const PromptQuestion& question);
std::string describe(const ConnectedSession& session);
std::string describe(const LiveProgress& progress);
std::string describe(const RunningAgentJob& job);
std::string describe(const IslandPromptItem& item);
std::string describe(const HeadSnapshot& head);

// A question as the island shows it: {"id","header","question","options","multiSelect"}.
Json question_json(const PromptQuestion& question);

// One handed-off job as the bridge sees it.
struct SubagentJobView {
  std::string agent;
  std::string thread_id;
  std::string title;
  std::string folder;
  std::string stage;  // "working", "question", "result" or "problem"
};

// The answer of the default stop_thread.
Json default_stop_thread();

// The bridge's way into the handed-off jobs; the job registry implements it.
class SubagentPort {
 public:
  virtual ~SubagentPort() = default;
  virtual std::string describe() const = 0;
  virtual bool has_thread(const std::string& thread_id) const = 0;
  virtual std::string agent_label(const std::string& agent) const = 0;
  virtual std::vector<SubagentJobView> jobs() const = 0;
  // Recent {"role","text"} messages of a companion-app thread, or none when unreadable.
  virtual boost::asio::awaitable<std::optional<std::vector<Json>>> read_messages(std::string thread_id,
                                                                                 std::size_t count) = 0;
  virtual boost::asio::awaitable<Json> stop_thread(std::string thread_id);
};

// Whether the user is away from the computer.
class IdleProbe {
 public:
  virtual ~IdleProbe() = default;
  virtual std::string describe() const = 0;
  virtual bool is_idle() const = 0;
};

// Never idle: nothing is handed to an away notifier.
class ActiveIdleProvider final : public IdleProbe {
 public:
  std::string describe() const override { return "ActiveIdleProvider"; }
  bool is_idle() const override { return false; }
};

// Reaches the user while they are away (a phone, for instance).
class AwayNotifier {
 public:
  virtual ~AwayNotifier() = default;
  virtual std::string describe() const = 0;
  virtual boost::asio::awaitable<void> present(IslandPromptItem item) = 0;
  virtual boost::asio::awaitable<void> withdraw(std::string id) = 0;
};

// What a finished turn is summarised from.
struct FinishedTurn {
  std::string agent;
  std::string title;
  std::string session_prompt;
  std::string last_user_message;
  std::string last_assistant_message;
};

// Writes a better summary of a finished turn; none leaves the fallback.
class FinishSummariser {
 public:
  virtual ~FinishSummariser() = default;
  virtual boost::asio::awaitable<std::optional<std::string>> summarise(FinishedTurn turn) = 0;
};

}  // namespace zanvel::agent_bridge
