// The chat window's turn stream without the window: one streamed generation per turn id whose
// items go out unchanged as "chat-turn-event" payloads, then one "done" or "error", and the
// running-turn table that starts, replaces and cancels those turns. The table is safe to use from
// any thread; each turn runs as its own task on the runtime and sends its events from there.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/provider/settings.h"
#include "core/provider/stream.h"
#include "core/runtime/task.h"

namespace zanvel::provider {
class Provider;
}

namespace zanvel::chat {

inline constexpr std::chrono::seconds kTurnLimit{120};
inline constexpr std::string_view kTurnEvent = "chat-turn-event";

// Starts one streamed generation with `settings`, or with the provider's current settings when
// none are given. Call from a task of the runtime.
provider::http::GenerationStream generate_with_settings(const provider::Provider& provider,
                                                        std::string_view model,
                                                        const nlohmann::json& request,
                                                        std::chrono::milliseconds limit,
                                                        std::optional<provider::ResolvedSettings> settings);

// The "chat-turn-event" payloads.
nlohmann::json turn_chunk_event(std::string_view turn_id, nlohmann::json data);
nlohmann::json turn_done_event(std::string_view turn_id);
nlohmann::json turn_error_event(std::string_view turn_id, std::string_view message);

// Times one turn's reply from its request: the first event and the end, in whole milliseconds.
class TurnTiming {
 public:
  TurnTiming() : start_(std::chrono::steady_clock::now()) {}
  void event() {
    if (!first_ms_) first_ms_ = elapsed_ms();
  }
  // "chat timing: {model} first event {N ms or none}, done {N} ms", `asked` the model named to
  // the back-end.
  std::string line(std::string_view asked) const;

 private:
  long long elapsed_ms() const;
  std::chrono::steady_clock::time_point start_;
  std::optional<long long> first_ms_;
};

// "chat: reply failed: {error}" on one line, secrets redacted, cut to 300 characters with "…"
// behind a cut.
std::string turn_failure_log_line(std::string_view error);

// Sends one "chat-turn-event" payload to every page; failures are the sink's to ignore.
using TurnEventSink = std::function<void(const nlohmann::json& payload)>;

// Turn id to running turn. A turn's events stop the moment it is cancelled or replaced: the
// check and the send happen under the turn's own lock, which cancel takes too.
class RunningTurns : public std::enable_shared_from_this<RunningTurns> {
 public:
  // Hold it through a shared handle: its tasks keep it alive. Each turn streams with the
  // provider's settings at the moment it starts.
  RunningTurns(boost::asio::any_io_executor executor, std::shared_ptr<provider::Provider> provider,
               TurnEventSink sink);

  // Starts the turn and registers it; a turn already running under the id is cancelled.
  void start(std::string turn_id, std::string model, nlohmann::json body);
  // Ends the turn without a further event; an unknown id changes nothing.
  void cancel(const std::string& turn_id);
  // Ends every turn without a further event.
  void cancel_all();

  bool contains(const std::string& turn_id) const;
  std::size_t size() const;

 private:
  struct Turn;

  static boost::asio::awaitable<void> run(std::shared_ptr<RunningTurns> self,
                                          std::shared_ptr<Turn> turn,
                                          std::shared_ptr<provider::Provider> provider,
                                          std::string model, nlohmann::json body);
  void emit(Turn& turn, const nlohmann::json& payload) const;
  // Removes the entry only while it still holds `turn`.
  void finish(const std::shared_ptr<Turn>& turn);
  static void stop(const std::shared_ptr<Turn>& turn);

  boost::asio::any_io_executor executor_;
  std::shared_ptr<provider::Provider> provider_;
  TurnEventSink sink_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<Turn>> turns_;
};

}  // namespace zanvel::chat
