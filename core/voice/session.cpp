#include "core/voice/session.h"

#include <fmt/format.h>

#include "core/provider/no_model.h"
#include "core/provider/provider_store.h"
#include "core/util/text.h"
#include "core/voice/session_task.h"
#include "core/voice/wire.h"

namespace zanvel::voice {

namespace {

constexpr std::string_view kSignInOrAddKey = "Sign in to Zanvel or add an API key in Account";
constexpr std::string_view kNeedsCloudOrKey = "Voice needs Zanvel Cloud or a Gemini API key in Account";

constexpr std::string_view kReadinessNames[] = {"GatewayNotConfigured", "SignedOut", "Waitlisted", "Ready"};

}  // namespace

std::string SendError::message() const {
  return kind == Kind::Full ? "voice command queue is full" : "voice session is closed";
}

LiveSessionHandle::~LiveSessionHandle() { task_.abort(); }

bool LiveSessionHandle::is_ready() const { return shared_->ready.load(); }

std::uint64_t LiveSessionHandle::generation() const { return shared_->generation.load(); }

void LiveSessionHandle::set_holds_turns(bool holds) { shared_->holds_turns = holds; }

std::expected<SendOutcome, SendError> LiveSessionHandle::send(LiveCommand command) {
  if (commands_->is_closed() || close_->borrow()) {
    return std::unexpected(SendError{SendError::Kind::Closed});
  }
  if (!shared_->ready.load() && !std::holds_alternative<command::Reconnect>(command)) {
    return SendOutcome::DroppedNotReady;
  }
  auto queued = commands_->try_send(std::move(command));
  if (!queued) {
    return std::unexpected(SendError{queued.error() == runtime::TrySendError::Full ? SendError::Kind::Full
                                                                                     : SendError::Kind::Closed});
  }
  shared_->wake.notify_waiters();
  return SendOutcome::Queued;
}

boost::asio::awaitable<std::optional<LiveEvent>> LiveSessionHandle::next_event() { return events_->recv(); }

boost::asio::awaitable<void> LiveSessionHandle::close() {
  close_->send(true);
  shared_->wake.notify_waiters();
  co_await task_.join();
  events_->close();
  while (events_->try_recv()) {
  }
}

LiveSessionFactory::LiveSessionFactory(std::shared_ptr<LiveAccount> account, std::shared_ptr<provider::Provider> provider,
                                       boost::asio::any_io_executor executor)
    : LiveSessionFactory(std::move(account), std::move(provider), std::move(executor), tls::load_root_store()) {}

LiveSessionFactory::LiveSessionFactory(std::shared_ptr<LiveAccount> account, std::shared_ptr<provider::Provider> provider,
                                       boost::asio::any_io_executor executor, tls::RootStore roots)
    : account_(std::move(account)), provider_(std::move(provider)), executor_(std::move(executor)),
      roots_(std::move(roots)) {}

std::string LiveSessionFactory::debug_string() const {
  const auto readiness = static_cast<std::size_t>(account_->state().readiness);
  return fmt::format("LiveSessionFactory {{ account: Account {{ readiness: {} }}, provider: {} }}",
                     kReadinessNames[readiness],
                     provider_ ? provider::debug_string(provider_->readiness()) : std::string("None"));
}

std::optional<std::string> LiveSessionFactory::voice_readiness_message() const {
  if (account_->has_test_identity()) {
    return std::nullopt;
  }
  const bool account_ready = account_->state().readiness == provider::AccountReadiness::Ready;
  if (!provider_) {
    return account_ready ? std::nullopt : std::optional<std::string>(kSignInOrAddKey);
  }
  const auto readiness = provider_->readiness();
  if (readiness.can_talk && account_ready) {
    return std::nullopt;
  }
  if (provider::chat_without_voice(readiness, account_->state().readiness)) {
    return std::string(provider::kVoiceNeedsCloud);
  }
  if (!account_ready || readiness.uses_cloud) {
    return provider_->no_model_text();
  }
  return std::string(kNeedsCloudOrKey);
}

std::string LiveSessionFactory::live_model() const {
  if (provider_) {
    const std::string live_model = provider_->settings().live_model;
    const auto trimmed = util::trim_whitespace(live_model);
    if (!trimmed.empty()) {
      return std::string(trimmed);
    }
  }
  return std::string(wire::kLiveModel);
}

std::unique_ptr<LiveSessionHandle> LiveSessionFactory::open(LiveSessionConfig config) const {
  auto [commands_tx, commands_rx] = runtime::channel<LiveCommand>(detail::kCommandQueueSlots);
  auto [events_tx, events_rx] = runtime::channel<LiveEvent>(detail::kEventQueueSlots);
  auto [close_tx, close_rx] = runtime::watch<bool>(false);
  auto shared = std::make_shared<detail::SessionShared>();
  shared->holds_turns = config.holds_turns;

  std::unique_ptr<LiveSessionHandle> handle(new LiveSessionHandle());
  handle->shared_ = shared;
  handle->commands_.emplace(std::move(commands_tx));
  handle->events_.emplace(std::move(events_rx));
  handle->close_.emplace(std::move(close_tx));
  handle->task_ = runtime::spawn(
      executor_, detail::run_session({account_, roots_, std::move(config), std::move(shared), std::move(commands_rx),
                                      std::move(events_tx), std::move(close_rx)}));
  return handle;
}

}  // namespace zanvel::voice
