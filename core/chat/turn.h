// One chat turn run inside the core: streams the conversation to the model, reports the reply
// piece by piece to its recorder, runs the function calls the model asks for through the chat
// tools and sends their results back, for at most eight requests. A turn is one coroutine; it
// holds no lock across a wait and stops when its cancel flag turns true or its sender goes away.
// The recorder is called on the turn's own strand, one progress value at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/chat/records.h"
#include "core/runtime/watch.h"

namespace zanvel::provider {
class Provider;
}

namespace zanvel::chat {

class ChatTools;

// The cancel request of one turn: the session keeps the only sender, the turn the receiver.
using CancelSender = runtime::WatchSender<bool>;
using CancelReceiver = runtime::WatchReceiver<bool>;

// A fresh cancel flag, false.
inline std::pair<CancelSender, CancelReceiver> cancel_flag() { return runtime::watch(false); }

inline constexpr std::string_view kFastModel = "gemini-3.8-flash";
inline constexpr std::string_view kThinkingModel = "gemini-4-hydrogen";
inline constexpr int kMaxModelCalls = 8;
inline constexpr std::string_view kNoAnswer = "Zanvel returned no answer";

// The model a turn in `mode` talks to.
std::string_view model_for(ChatMode mode);

enum class ProgressKind : std::uint8_t { Text = 0, Thought = 1, Action = 2 };

// One piece of a reply: answer text, thinking text, or an action label (empty clears it).
struct TurnProgress {
  ProgressKind kind = ProgressKind::Text;
  std::string text;

  friend bool operator==(const TurnProgress&, const TurnProgress&) = default;
};

// How a turn ended; a failure's message is shown to the user unchanged.
struct TurnOutcome {
  enum class Kind : std::uint8_t { Done, Cancelled, Failed };
  Kind kind = Kind::Done;
  std::string message;

  static TurnOutcome done() { return {Kind::Done, {}}; }
  static TurnOutcome cancelled() { return {Kind::Cancelled, {}}; }
  static TurnOutcome failed(std::string message) { return {Kind::Failed, std::move(message)}; }

  friend bool operator==(const TurnOutcome&, const TurnOutcome&) = default;
};

// What the session hands a turn.
struct ChatTurnInput {
  std::string system;                 // the system instruction; the answer-style text follows it
  std::vector<ChatMessage> history;   // oldest first, ending with the new user message
  std::vector<nlohmann::json> parts;  // context parts added to the new user message
  ChatMode mode = ChatMode::Thinking;
  std::string reply_id;               // the message the progress belongs to
  CancelReceiver cancel;
  std::string user_text;              // kept for the session; the turn does not read it
  std::string chat_id;                // the conversation the tool calls belong to
};

// Receives every progress value of a turn (the chat session).
class TurnRecorder {
 public:
  virtual ~TurnRecorder() = default;
  virtual void record_turn(const std::string& reply_id, const TurnProgress& progress) = 0;
};

namespace turn {

// Runs one turn to its end. The recorder must outlive the turn.
boost::asio::awaitable<TurnOutcome> run_turn(ChatTurnInput input,
                                             std::shared_ptr<provider::Provider> provider,
                                             std::shared_ptr<ChatTools> tools,
                                             TurnRecorder& recorder);

}  // namespace turn
}  // namespace zanvel::chat
