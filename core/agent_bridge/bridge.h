// The agent bridge's one shared state: configuration, the published session and prompt lists,
// and the bookkeeping of sessions, pending island items, question waiters and held events under
// one lock. The lock is held only for short copies and map changes, never across a wait; the
// state lock comes before a server's registry lock. Safe from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/agent_bridge/types.h"
#include "core/records/island.h"
#include "core/runtime/channel.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task.h"
#include "core/runtime/watch.h"

namespace zanvel::settings {
class SettingsStore;
}

namespace zanvel::agent_bridge {

// The user's answer to one pending item, as the island sends it.
struct IslandAnswer {
  std::string item_id;
  records::AskMode mode = records::AskMode::Direct;
  records::PromptAnswers answers;
  std::string text;
};

// Receives island answers that the user handed to the assistant ("askZanvel").
class AnswerHandOff {
 public:
  virtual ~AnswerHandOff() = default;
  virtual void hand_off(IslandPromptItem item, IslandAnswer answer) = 0;
};

struct BridgeConfig {
  std::filesystem::path home;
  std::chrono::nanoseconds finish_delay = std::chrono::seconds(1);
  std::chrono::nanoseconds recheck_delay = std::chrono::seconds(5);
  std::shared_ptr<settings::SettingsStore> settings;
  std::shared_ptr<IdleProbe> idle_probe = std::make_shared<ActiveIdleProvider>();
  std::shared_ptr<AwayNotifier> away_notifier;
  std::shared_ptr<FinishSummariser> summariser;
  std::shared_ptr<AnswerHandOff> answer_hand_off;
  std::shared_ptr<SubagentPort> subagents;
  // Where the bridge's own tasks and file reads run; outlives the bridge.
  runtime::Runtime* runtime = nullptr;
};

// Connection id to the sending end of that connection's outgoing queue of lines.
struct ConnectionRegistry {
  std::mutex mutex;
  std::unordered_map<std::uint64_t, runtime::Sender<std::string>> outgoing;
};

// Connection id to the connection's socket descriptor, shut down by a stop to end its reader.
struct ConnectionSockets {
  std::mutex mutex;
  std::unordered_map<std::uint64_t, int> descriptors;
};

// A running socket-file server.
struct BridgeServer {
  std::shared_ptr<ConnectionRegistry> registry = std::make_shared<ConnectionRegistry>();
  std::string path;
  std::shared_ptr<std::atomic<bool>> stop_flag = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<ConnectionSockets> sockets = std::make_shared<ConnectionSockets>();
  runtime::TaskHandle<void> accept_task;
};

struct LastExchange {
  std::string user;
  std::string assistant;
};

struct SettleHold {
  std::vector<Json> events;
  runtime::TaskHandle<void> timer;
};

class Bridge : public std::enable_shared_from_this<Bridge> {
 public:
  explicit Bridge(BridgeConfig config);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  const BridgeConfig& config() const { return config_; }
  // The job registry, installed once at start-up before the server and the tools run.
  void set_subagents(std::shared_ptr<SubagentPort> subagents) { config_.subagents = std::move(subagents); }

  // Readers of the published lists (sessions in list order, prompts newest first).
  runtime::WatchReceiver<std::vector<ConnectedSession>> sessions_feed() const { return sessions_out_.subscribe(); }
  runtime::WatchReceiver<std::vector<IslandPromptItem>> prompts_feed() const { return prompts_out_.subscribe(); }
  std::vector<ConnectedSession> published_sessions() const { return sessions_out_.borrow(); }
  std::vector<IslandPromptItem> published_prompts() const { return prompts_out_.borrow(); }

  void publish_sessions();
  void publish_prompts();

  // A reply the user sent from away for item `item_id`: the pending item is answered with it
  // (to the assistant for mode "ask_zanvel"); otherwise the trimmed text goes as a "follow_up"
  // prompt to session `session_id`, or to the session named like the item. Reports nothing.
  void remote_reply(const std::string& item_id, const std::string& session_id, const std::string& mode,
                    const std::string& text);

  // Queues one compact JSON line on one connection; dropped without a server, for an unknown
  // connection or a closed one.
  void send_line(std::uint64_t conn_id, const Json& value);

  // Everything below is guarded by `mutex`.
  struct State {
    std::vector<ConnectedSession> sessions;
    std::unique_ptr<BridgeServer> server;
    std::unordered_map<std::uint64_t, std::string> session_of_conn;
    std::unordered_set<std::uint64_t> hello_conns;
    std::unordered_map<std::string, IslandPromptItem> prompts;
    std::unordered_map<std::string, std::uint64_t> question_conns;
    std::unordered_set<std::string> presented;
    std::unordered_map<std::string, runtime::OneshotSender<Json>> pending_replies;
    std::unordered_map<std::string, LastExchange> recent_turns;
    std::unordered_map<std::string, SettleHold> finish_holds;
    std::optional<runtime::TaskHandle<void>> protocol_task;
    std::optional<runtime::TaskHandle<void>> recheck_task;
  };
  std::mutex mutex;
  State state;

 private:
  BridgeConfig config_;
  runtime::WatchSender<std::vector<ConnectedSession>> sessions_out_;
  runtime::WatchSender<std::vector<IslandPromptItem>> prompts_out_;
};

// Stops a server taken out of the state: closes every outgoing queue, wakes and ends the accept
// task, shuts every connection down and removes the socket file (only a socket). Never fails.
void stop_server(BridgeServer& server);

// Empties the state, stops the server, aborts the bridge's tasks, answers every waiting question
// with {"message":"Zanvel stopped","status":"cancelled"} and publishes two empty lists.
void teardown_state(Bridge& bridge);

// Owns the bridge for the shared services; its drop tears the bridge down.
class BridgeHandle {
 public:
  explicit BridgeHandle(std::shared_ptr<Bridge> bridge) : bridge_(std::move(bridge)) {}
  BridgeHandle(const BridgeHandle&) = delete;
  BridgeHandle& operator=(const BridgeHandle&) = delete;
  ~BridgeHandle() { teardown_state(*bridge_); }

  const std::shared_ptr<Bridge>& bridge() const { return bridge_; }

 private:
  std::shared_ptr<Bridge> bridge_;
};

// A new random id: 32 lower-case hexadecimal digits in 8-4-4-4-12 groups.
std::string new_request_id();

}  // namespace zanvel::agent_bridge
