#include "core/chat/turn_stream.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/files/redact.h"
#include "core/files/unicode_text.h"
#include "core/log/log.h"
#include "core/provider/dispatch.h"
#include "core/provider/provider_store.h"

namespace zanvel::chat {

using Json = nlohmann::json;

constexpr std::size_t kLoggedFailureChars = 300;

provider::http::GenerationStream generate_with_settings(const provider::Provider& provider,
                                                        std::string_view model, const Json& request,
                                                        std::chrono::milliseconds limit,
                                                        std::optional<provider::ResolvedSettings> settings) {
  const provider::ResolvedSettings resolved =
      settings ? std::move(*settings) : provider.resolved_settings();
  const provider::ProviderContext context = provider.snapshot();
  return provider::http::stream_generate(context, resolved, model, request, limit);
}

Json turn_chunk_event(std::string_view turn_id, Json data) {
  return Json{{"data", std::move(data)}, {"kind", "chunk"}, {"turnId", turn_id}};
}

Json turn_done_event(std::string_view turn_id) {
  return Json{{"kind", "done"}, {"turnId", turn_id}};
}

Json turn_error_event(std::string_view turn_id, std::string_view message) {
  return Json{{"error", message}, {"kind", "error"}, {"turnId", turn_id}};
}

long long TurnTiming::elapsed_ms() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

std::string TurnTiming::line(std::string_view asked) const {
  return fmt::format("chat timing: {} first event {}, done {} ms", asked,
                     first_ms_ ? fmt::format("{} ms", *first_ms_) : std::string("none"), elapsed_ms());
}

std::string turn_failure_log_line(std::string_view error) {
  std::string text = files::redact_secrets(error);
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  const std::string_view cut = files::first_chars(text, kLoggedFailureChars);
  return cut.size() == text.size() ? fmt::format("chat: reply failed: {}", text)
                                   : fmt::format("chat: reply failed: {}…", cut);
}

struct RunningTurns::Turn {
  explicit Turn(std::string id) : id(std::move(id)) {}

  const std::string id;
  std::mutex mutex;
  bool stopped = false;              // guarded by mutex
  runtime::TaskHandle<void> task;    // set under the table's lock before anyone can stop it
};

RunningTurns::RunningTurns(boost::asio::any_io_executor executor,
                           std::shared_ptr<provider::Provider> provider, TurnEventSink sink)
    : executor_(std::move(executor)), provider_(std::move(provider)), sink_(std::move(sink)) {}

void RunningTurns::start(std::string turn_id, std::string model, Json body) {
  auto turn = std::make_shared<Turn>(turn_id);
  std::shared_ptr<Turn> replaced;
  {
    // Registered before the task can reach finish(), so a turn that fails at once leaves no entry.
    std::lock_guard lock(mutex_);
    turn->task = runtime::spawn(executor_, run(shared_from_this(), turn, provider_,
                                               std::move(model), std::move(body)));
    auto& slot = turns_[turn_id];
    replaced = std::exchange(slot, turn);
  }
  if (replaced) stop(replaced);
}

void RunningTurns::cancel(const std::string& turn_id) {
  std::shared_ptr<Turn> removed;
  {
    std::lock_guard lock(mutex_);
    auto found = turns_.find(turn_id);
    if (found == turns_.end()) return;
    removed = std::move(found->second);
    turns_.erase(found);
  }
  stop(removed);
}

void RunningTurns::cancel_all() {
  std::unordered_map<std::string, std::shared_ptr<Turn>> removed;
  {
    std::lock_guard lock(mutex_);
    removed.swap(turns_);
  }
  for (auto& [id, turn] : removed) stop(turn);
}

bool RunningTurns::contains(const std::string& turn_id) const {
  std::lock_guard lock(mutex_);
  return turns_.contains(turn_id);
}

std::size_t RunningTurns::size() const {
  std::lock_guard lock(mutex_);
  return turns_.size();
}

void RunningTurns::stop(const std::shared_ptr<Turn>& turn) {
  {
    std::lock_guard lock(turn->mutex);
    turn->stopped = true;
  }
  turn->task.abort();
}

void RunningTurns::emit(Turn& turn, const Json& payload) const {
  std::lock_guard lock(turn.mutex);
  if (!turn.stopped) sink_(payload);
}

void RunningTurns::finish(const std::shared_ptr<Turn>& turn) {
  std::lock_guard lock(mutex_);
  auto found = turns_.find(turn->id);
  if (found != turns_.end() && found->second == turn) turns_.erase(found);
}

boost::asio::awaitable<void> RunningTurns::run(std::shared_ptr<RunningTurns> self,
                                               std::shared_ptr<Turn> turn,
                                               std::shared_ptr<provider::Provider> provider,
                                               std::string model, Json body) {
  const provider::ResolvedSettings settings = provider->resolved_settings();
  const std::string asked = provider::resolve_model(model, settings);
  TurnTiming timing;
  auto stream = generate_with_settings(*provider, model, body, kTurnLimit, settings);
  for (;;) {
    auto event = co_await provider::http::next_event(stream);
    if (!event) {
      log::write_line(timing.line(asked));
      self->emit(*turn, turn_done_event(turn->id));
      break;
    }
    timing.event();
    if (event->is_failure()) {
      self->emit(*turn, turn_error_event(turn->id, event->error().message()));
      break;
    }
    self->emit(*turn, turn_chunk_event(turn->id, std::move(event->chunk())));
  }
  self->finish(turn);
}

}  // namespace zanvel::chat
