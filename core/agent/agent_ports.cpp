#include "core/agent/agent_ports.h"

#include <utility>

namespace zanvel::agent {

namespace {

class FactorySession final : public LiveSession {
 public:
  explicit FactorySession(std::unique_ptr<voice::LiveSessionHandle> handle) : handle_(std::move(handle)) {}

  bool is_ready() const override { return handle_->is_ready(); }
  bool takes_screen_frames() const override { return handle_->takes_screen_frames(); }
  bool takes_deferred_results() const override { return handle_->takes_deferred_results(); }
  void set_holds_turns(bool holds) override { handle_->set_holds_turns(holds); }
  std::expected<voice::SendOutcome, voice::SendError> send(voice::LiveCommand command) override {
    return handle_->send(std::move(command));
  }
  boost::asio::awaitable<std::optional<voice::LiveEvent>> next_event() override {
    return handle_->next_event();
  }
  boost::asio::awaitable<void> close() override { return handle_->close(); }

 private:
  std::unique_ptr<voice::LiveSessionHandle> handle_;
};

class FactorySessions final : public LiveSessions {
 public:
  explicit FactorySessions(std::shared_ptr<voice::LiveSessionFactory> factory) : factory_(std::move(factory)) {}

  std::optional<std::string> voice_readiness_message() const override {
    return factory_->voice_readiness_message();
  }
  std::string live_model() const override { return factory_->live_model(); }
  std::shared_ptr<LiveSession> open(voice::LiveSessionConfig config) const override {
    return std::make_shared<FactorySession>(factory_->open(std::move(config)));
  }

 private:
  std::shared_ptr<voice::LiveSessionFactory> factory_;
};

}  // namespace

std::shared_ptr<LiveSessions> factory_sessions(std::shared_ptr<voice::LiveSessionFactory> factory) {
  return std::make_shared<FactorySessions>(std::move(factory));
}

boost::asio::awaitable<std::optional<std::string>> NullAudioDevice::start() { co_return std::nullopt; }

boost::asio::awaitable<std::optional<Bytes>> NullScreenCapture::capture(std::uint32_t, float) {
  co_return std::nullopt;
}

boost::asio::awaitable<std::expected<std::string, std::string>> NullTranscriber::transcribe(
    std::vector<float>) {
  co_return std::string();
}

}  // namespace zanvel::agent
