// Test doubles of the voice agent's ports: a scripted live session that records the commands it
// is sent and plays the events a test gives it, a recording audio device, a screen with a fixed
// answer, a memory store that records recalls and an extension host with one narrated tool.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/agent/agent_ports.h"
#include "core/chat/memory_port.h"
#include "core/runtime/channel.h"
#include "core/runtime/notify.h"

namespace zanvel::agent::testing {

class ScriptedLiveSession final : public LiveSession {
 public:
  ScriptedLiveSession() : ScriptedLiveSession(runtime::channel<voice::LiveEvent>(256)) {}

  // Plays one event to the agent; SessionReady also makes the session ready.
  void play(voice::LiveEvent event) {
    if (std::holds_alternative<voice::event::SessionReady>(event)) {
      ready_ = true;
    }
    std::lock_guard lock(mutex_);
    if (player_) {
      (void)player_->try_send(std::move(event));
    }
  }
  void set_ready(bool ready) { ready_ = ready; }
  void set_deferred(bool deferred) { deferred_ = deferred; }

  std::vector<voice::LiveCommand> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  template <class C>
  std::vector<C> sent_of() const {
    std::vector<C> found;
    for (const auto& command : sent()) {
      if (auto* typed = std::get_if<C>(&command)) {
        found.push_back(*typed);
      }
    }
    return found;
  }
  std::vector<bool> holds_turns() const {
    std::lock_guard lock(mutex_);
    return holds_;
  }
  bool closed() const { return closed_; }

  bool is_ready() const override { return ready_; }
  bool takes_screen_frames() const override { return true; }
  bool takes_deferred_results() const override { return deferred_; }
  void set_holds_turns(bool holds) override {
    std::lock_guard lock(mutex_);
    holds_.push_back(holds);
  }
  std::expected<voice::SendOutcome, voice::SendError> send(voice::LiveCommand command) override {
    if (closed_) {
      return std::unexpected(voice::SendError{voice::SendError::Kind::Closed});
    }
    if (!ready_ && !std::holds_alternative<voice::command::Reconnect>(command)) {
      return voice::SendOutcome::DroppedNotReady;
    }
    std::lock_guard lock(mutex_);
    sent_.push_back(std::move(command));
    return voice::SendOutcome::Queued;
  }
  boost::asio::awaitable<std::optional<voice::LiveEvent>> next_event() override { return events_.recv(); }
  boost::asio::awaitable<void> close() override {
    closed_ = true;
    std::lock_guard lock(mutex_);
    player_.reset();
    co_return;
  }

 private:
  explicit ScriptedLiveSession(std::pair<runtime::Sender<voice::LiveEvent>, runtime::Receiver<voice::LiveEvent>> ends)
      : player_(std::move(ends.first)), events_(std::move(ends.second)) {}

  mutable std::mutex mutex_;
  std::optional<runtime::Sender<voice::LiveEvent>> player_;
  runtime::Receiver<voice::LiveEvent> events_;
  std::vector<voice::LiveCommand> sent_;
  std::vector<bool> holds_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> deferred_{true};
  std::atomic<bool> closed_{false};
};

class ScriptedSessions final : public LiveSessions {
 public:
  void refuse(std::optional<std::string> message) {
    std::lock_guard lock(mutex_);
    refusal_ = std::move(message);
  }
  std::size_t opened() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
  }
  std::shared_ptr<ScriptedLiveSession> last() const {
    std::lock_guard lock(mutex_);
    return sessions_.empty() ? nullptr : sessions_.back();
  }
  voice::LiveSessionConfig last_config() const {
    std::lock_guard lock(mutex_);
    return configs_.back();
  }

  std::optional<std::string> voice_readiness_message() const override {
    std::lock_guard lock(mutex_);
    return refusal_;
  }
  std::string live_model() const override { return "scripted-live"; }
  std::shared_ptr<LiveSession> open(voice::LiveSessionConfig config) const override {
    auto session = std::make_shared<ScriptedLiveSession>();
    std::lock_guard lock(mutex_);
    configs_.push_back(std::move(config));
    sessions_.push_back(session);
    return session;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> refusal_;
  mutable std::vector<std::shared_ptr<ScriptedLiveSession>> sessions_;
  mutable std::vector<voice::LiveSessionConfig> configs_;
};

class RecordingAudio final : public AudioDevice {
 public:
  std::string name() const override { return "recording audio"; }
  boost::asio::awaitable<std::optional<std::string>> start() override {
    ++starts;
    co_return start_error;
  }
  void stop() override { ++stops; }
  void play(std::string pcm) override {
    std::lock_guard lock(mutex_);
    played_bytes += pcm.size();
  }
  void stop_playback() override { ++playback_stops; }
  bool is_playing() const override { return playing; }
  std::optional<std::string> resume_wake_word() override {
    ++wake_resumes;
    return std::nullopt;
  }

  std::size_t played() const {
    std::lock_guard lock(mutex_);
    return played_bytes;
  }

  std::optional<std::string> start_error;
  std::atomic<bool> playing{false};
  std::atomic<int> starts{0};
  std::atomic<int> stops{0};
  std::atomic<int> playback_stops{0};
  std::atomic<int> wake_resumes{0};

 private:
  mutable std::mutex mutex_;
  std::size_t played_bytes = 0;
};

class FixedScreen final : public ScreenCapture {
 public:
  std::string name() const override { return "fixed screen"; }
  boost::asio::awaitable<std::optional<Bytes>> capture(std::uint32_t limit, float) override {
    {
      std::lock_guard lock(mutex_);
      limits_.push_back(limit);
    }
    if (held_) {
      co_await gate_.notified();
    }
    std::lock_guard lock(mutex_);
    co_return jpeg_;
  }
  // Captures wait until release().
  void hold() { held_ = true; }
  void release() {
    held_ = false;
    gate_.notify_waiters();
  }
  std::optional<std::string> screen_context() override {
    std::lock_guard lock(mutex_);
    return context_;
  }

  void answer(std::optional<Bytes> jpeg) {
    std::lock_guard lock(mutex_);
    jpeg_ = std::move(jpeg);
  }
  void set_context(std::optional<std::string> context) {
    std::lock_guard lock(mutex_);
    context_ = std::move(context);
  }
  std::vector<std::uint32_t> captures() const {
    std::lock_guard lock(mutex_);
    return limits_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<Bytes> jpeg_;
  std::optional<std::string> context_;
  std::vector<std::uint32_t> limits_;
  std::atomic<bool> held_{false};
  runtime::Notify gate_;
};

class RecallMemory final : public chat::MemoryStore {
 public:
  struct Recall {
    std::string text;
    std::size_t limit;
  };

  explicit RecallMemory(std::string block = {}) : block_(std::move(block)) {}

  std::vector<Recall> recalls() const {
    std::lock_guard lock(mutex_);
    return recalls_;
  }

  bool remember(std::string_view, std::string_view, std::optional<std::string>, chat::MemoryShelf) override {
    return false;
  }
  std::string read_core() override { return {}; }
  std::vector<std::string> recent_sessions(std::size_t) override { return {}; }
  std::vector<chat::MemoryItem> list_items() override { return {}; }
  std::string recalled_memory_block(std::string_view text, std::set<std::string>&, std::size_t max_notes,
                                    chat::LinkedNotes) override {
    std::lock_guard lock(mutex_);
    recalls_.push_back({std::string(text), max_notes});
    return block_;
  }
  nlohmann::json recall_activity(const std::filesystem::path&, std::string_view, std::string_view,
                                 std::int64_t) override {
    return nlohmann::json::object();
  }
  boost::asio::awaitable<void> extract_exchange(std::shared_ptr<chat::PassModel>, std::string user, std::string reply,
                                                std::vector<std::string>) override {
    std::lock_guard lock(mutex_);
    extracted_.push_back(user + " | " + reply);
    co_return;
  }
  boost::asio::awaitable<void> consolidate_session(std::shared_ptr<chat::PassModel>, std::string transcript) override {
    std::lock_guard lock(mutex_);
    transcripts_.push_back(std::move(transcript));
    co_return;
  }
  std::vector<std::string> extracted() const {
    std::lock_guard lock(mutex_);
    return extracted_;
  }
  std::vector<std::string> transcripts() const {
    std::lock_guard lock(mutex_);
    return transcripts_;
  }

 private:
  mutable std::mutex mutex_;
  std::string block_;
  std::vector<Recall> recalls_;
  std::vector<std::string> extracted_;
  std::vector<std::string> transcripts_;
};

// One extension with the narrated tool "animations_animate": two progress lines, then `reply`.
class NarratingExtensions final : public ExtensionHost {
 public:
  explicit NarratingExtensions(std::optional<nlohmann::json> reply) : reply_(std::move(reply)) {}

  std::set<std::string> narrated_tools() override { return {"animations_animate"}; }
  std::vector<std::string> non_blocking_tools() override { return {}; }
  std::vector<nlohmann::json> declarations(int) override { return {}; }
  std::string prompt_entries() override { return {}; }
  std::optional<nlohmann::json> call_tool(const std::string&, const nlohmann::json&, ProgressSink progress) override {
    progress("Drawing frame 1");
    progress("Drawing frame 2");
    return reply_;
  }
  void notify_stop(const std::string& reason) override {
    std::lock_guard lock(mutex_);
    stops_.push_back(reason);
  }
  std::vector<std::string> stops() const {
    std::lock_guard lock(mutex_);
    return stops_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<nlohmann::json> reply_;
  std::vector<std::string> stops_;
};

// Loaded extensions that declare `declared`: a call answers {"extension": name, "arguments": ...}
// and is recorded with whether it carried a progress sink; a call of a name in `failing` throws.
class RecordingExtensions final : public ExtensionHost {
 public:
  struct Call {
    std::string name;
    nlohmann::json arguments;
    bool narrated = false;
  };

  RecordingExtensions(std::set<std::string> declared, std::set<std::string> failing = {})
      : declared_(std::move(declared)), failing_(std::move(failing)) {}

  std::set<std::string> narrated_tools() override { return {}; }
  std::vector<std::string> non_blocking_tools() override { return {}; }
  std::vector<nlohmann::json> declarations(int) override { return {}; }
  std::string prompt_entries() override { return {}; }
  std::optional<nlohmann::json> call_tool(const std::string& name, const nlohmann::json& args,
                                          ProgressSink progress) override {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back({name, args, static_cast<bool>(progress)});
    }
    if (failing_.contains(name)) throw std::runtime_error("the extension failed");
    if (!declared_.contains(name)) return std::nullopt;
    return nlohmann::json{{"extension", name}, {"arguments", args}};
  }
  void notify_stop(const std::string&) override {}
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::set<std::string> declared_, failing_;
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

}  // namespace zanvel::agent::testing
