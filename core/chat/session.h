// The core's own open chat, the one the island's drop chat talks to: it records each user
// message, runs one chat turn for it, keeps the reply as it streams, saves the chat in the chat
// store, hands the finished exchange to memory and publishes a copy of its state on a watch
// channel. One session per process, held through a shared handle. Every method is safe from any
// thread; the session lock is held only for short steps, never across a wait, a memory recall
// or file work.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/chat/context.h"
#include "core/chat/memory_handoff.h"
#include "core/chat/memory_port.h"
#include "core/chat/records.h"
#include "core/chat/store.h"
#include "core/chat/turn.h"
#include "core/runtime/watch.h"

namespace zanvel::settings {
class SettingsStore;
}

namespace zanvel::chat {

class ChatTools;

// The published copy of the session.
struct ChatSessionState {
  std::string chat_id = {};
  std::string title = {};
  std::vector<ChatMessage> messages = {};
  double updated = 0;
  bool pinned = false;
  bool archived = false;
  std::vector<ChatSummary> chats = {};  // the chat list of the store's index
  std::string action = {};
  std::optional<std::string> last_error = {};
  std::optional<std::string> pending_reply_id = {};
  bool replying = false;
  bool streaming = false;
  ChatMode mode = ChatMode::Thinking;

  friend bool operator==(const ChatSessionState&, const ChatSessionState&) = default;
};

// {"chatId", "title", "messages", "updated", "pinned", "archived", "chats", "action",
//  "lastError", "pendingReplyId", "replying", "streaming", "mode"}.
nlohmann::ordered_json session_state_to_json(const ChatSessionState& state);

// Runs one turn; the default runs the chat turn over the provider and the chat tools.
using TurnRunner = std::function<boost::asio::awaitable<TurnOutcome>(ChatTurnInput, TurnRecorder&)>;

// Whether `send` first closes a chat idle for more than 30 minutes.
enum class Rollover { Keep, CloseIdle };

inline constexpr double kIdleRolloverSeconds = 1800;
inline constexpr std::size_t kTitleChars = 60;

struct ChatSessionOptions {
  std::filesystem::path home = {};
  std::shared_ptr<settings::SettingsStore> settings = {};  // may be null: language "en"
  std::shared_ptr<provider::Provider> provider = {};
  std::shared_ptr<MemoryStore> memory = {};
  std::shared_ptr<ChatTools> tools = {};
  TurnRunner run_turn = {};          // empty: the chat turn
  PassModelFactory pass_models = {};  // empty: memory pass models over `provider`
  std::function<double()> clock = {};  // empty: now_seconds
};

class ChatSession final : public TurnRecorder, public std::enable_shared_from_this<ChatSession> {
 public:
  // Opens the store of "chats" in the home folder and a fresh chat.
  static std::shared_ptr<ChatSession> create(ChatSessionOptions options);

  // One whole exchange for `text`; the state afterwards. Blank text changes nothing.
  boost::asio::awaitable<ChatSessionState> send(std::string text, Rollover rollover);

  // Records the user message and an empty reply, cancels a running turn, publishes, then builds
  // the turn's system instruction and context parts outside the lock.
  ChatTurnInput begin_turn(std::string_view text, double now);
  // Applies one progress value of the pending reply; others are dropped.
  void record_turn(const std::string& reply_id, const TurnProgress& progress) override;
  // Ends a turn: drops an empty reply, saves the chat and returns the exchange to learn from
  // (once per reply). A turn that is no longer pending leaves the newer turn's state alone.
  std::optional<ChatExchange> finish_turn(const std::string& reply_id, const std::string& user_text,
                                          const TurnOutcome& outcome);
  // Cancels a running turn, returns the chat's transcript (once per chat, only when it has an
  // answer) and opens a fresh chat.
  std::optional<std::string> close_and_transcribe();

  // Asks the running turn to stop; its finish then ends the reply as usual.
  void cancel_turn();

  ChatSessionState snapshot() const;
  runtime::WatchReceiver<ChatSessionState> subscribe() const;

  boost::asio::awaitable<void> learn(ChatExchange exchange);
  boost::asio::awaitable<void> consolidate(std::string transcript);

  std::string chat_persona();
  std::vector<nlohmann::json> chat_context_parts(std::string_view chat_id, std::string_view latest_user_text);

  void set_project(std::optional<ChatProject> project);
  // The page's listing: the store's files and the chat to show first.
  ChatStoreListing load_store(const std::optional<std::vector<std::string>>& names = std::nullopt,
                              bool with_active_chat = false);

  // A user turn of the chat window's chat `chat_id`, for the confirmation rules of its tools.
  void note_user_turn(std::string_view chat_id, std::string_view words);

  ChatStore& store() { return store_; }
  const std::shared_ptr<ChatTools>& tools() const { return tools_; }

 private:
  explicit ChatSession(ChatSessionOptions options);

  struct Inner {
    std::string chat_id;
    std::string title;
    std::vector<ChatMessage> messages;
    double updated = 0;
    bool pinned = false;
    bool archived = false;
    std::string action;
    std::optional<std::string> last_error;
    std::optional<std::string> pending_reply_id;
    std::optional<std::string> last_learned_id;
    std::optional<std::string> last_transcribed_id;
    std::optional<ChatProject> project;
    double last_activity = 0;
    std::optional<CancelSender> cancel;
    bool replying = false;
    bool streaming = false;
    ChatMode mode = ChatMode::Thinking;
  };

  bool is_idle(double now, Rollover rollover) const;

  // These run with mutex_ held.
  ChatSessionState clone_chat() const;
  void publish();
  void cancel_running_turn();
  void open_fresh_chat();
  ChatMessage* find_last(const std::string& id);
  // A stopped reply is marked stopped; a failed turn marks its reply and its user message failed.
  void mark_ended_turn(const std::string& reply_id, const TurnOutcome& outcome);

  void save(const Chat& chat);

  const std::filesystem::path home_;
  const std::shared_ptr<settings::SettingsStore> settings_;
  const std::shared_ptr<provider::Provider> provider_;
  const std::shared_ptr<MemoryStore> memory_;
  const std::shared_ptr<ChatTools> tools_;
  TurnRunner run_turn_;
  PassModelFactory pass_models_;
  std::function<double()> clock_;
  ChatStore store_;
  RecallSets recalled_;

  std::mutex save_mutex_;  // orders saves; taken before mutex_, never inside it
  mutable std::mutex mutex_;
  Inner inner_;
  runtime::WatchSender<ChatSessionState> state_tx_;
};

}  // namespace zanvel::chat
