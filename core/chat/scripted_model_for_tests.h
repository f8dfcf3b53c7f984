// Test support for the chat turn tests: a loopback model that answers each streamed request with
// the next scripted list of Gemini reply chunks (the last script repeats), records every request
// body, and can hold a reply open after its first chunk until released; plus a provider store
// whose Gemini back-end points at it. For tests only.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/http/client.h"
#include "core/net/http_server.h"
#include "core/net/replies.h"
#include "core/provider/provider_store.h"
#include "core/runtime/runtime.h"
#include "core/runtime/timer.h"
#include "core/secrets/secret_store.h"

namespace zanvel::chat::testing {

struct ScriptedReply {
  std::vector<nlohmann::json> chunks;
  // Keep the stream open after the first chunk until release() or the client goes away.
  bool hold_after_first = false;
};

class ScriptedModel {
 public:
  explicit ScriptedModel(runtime::Runtime& runtime) : state_(std::make_shared<State>()) {
    // The handler holds the state, not the model: a reply still running after the model is gone
    // reads the state it kept alive.
    auto server = net::HttpServer::start(
        runtime.executor(), [state = state_](const net::Request& request, net::ResponseWriter& writer) {
          return serve(state, state->take(request), writer);
        });
    if (!server) std::abort();
    server_ = std::move(*server);
  }
  ~ScriptedModel() {
    release();
    server_->stop();
  }

  void script(std::vector<ScriptedReply> replies) {
    std::lock_guard lock(state_->mutex);
    state_->replies = std::move(replies);
  }
  std::vector<nlohmann::json> bodies() const {
    std::lock_guard lock(state_->mutex);
    return state_->bodies;
  }
  std::size_t request_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->bodies.size();
  }
  // True once a held reply has sent its first chunk.
  bool holding() const { return state_->holding.load(); }
  void release() { state_->released.store(true); }
  std::string base() const { return server_->base_url(); }

 private:
  struct State {
    ScriptedReply take(const net::Request& request) {
      std::lock_guard lock(mutex);
      bodies.push_back(nlohmann::json::parse(request.body, nullptr, false));
      if (replies.empty()) return {};
      ScriptedReply reply = replies.front();
      if (replies.size() > 1) replies.erase(replies.begin());
      return reply;
    }

    mutable std::mutex mutex;
    std::vector<ScriptedReply> replies;
    std::vector<nlohmann::json> bodies;
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
  };

  static boost::asio::awaitable<void> serve(std::shared_ptr<State> state, ScriptedReply reply,
                                            net::ResponseWriter& writer) {
    co_await writer.start_stream(200, net::event_stream_headers());
    bool first = true;
    for (const auto& chunk : reply.chunks) {
      const std::string frame = "data: " + chunk.dump() + "\n\n";
      const auto written = co_await writer.write_chunk(frame);
      if (!written) co_return;
      if (first && reply.hold_after_first) {
        state->holding.store(true);
        while (!state->released.load()) {
          co_await runtime::sleep_for(std::chrono::milliseconds(5));
        }
      }
      first = false;
    }
    co_await writer.finish();
  }

  std::shared_ptr<State> state_;
  std::unique_ptr<net::HttpServer> server_;
};

// {"candidates": [{"content": {"parts": parts, "role": "model"}}]}.
inline nlohmann::json reply_chunk(std::vector<nlohmann::json> parts) {
  return {{"candidates", nlohmann::json::array({{{"content", {{"parts", parts}, {"role", "model"}}}}})}};
}

// A provider store in `folder` whose Gemini back-end is `base`.
inline std::shared_ptr<provider::Provider> provider_for(const std::filesystem::path& folder,
                                                        const std::string& base, runtime::Runtime& runtime) {
  provider::ProviderSources sources;
  sources.provider_file = folder / "provider.json";
  sources.profile_dir = folder;
  sources.home_dir = folder;
  sources.secrets = secrets::SecretStore::open(folder, secrets::StoreMode::Selftest);
  sources.client = std::make_shared<::zanvel::http::Client>(runtime.executor());
  sources.executor = runtime.executor();
  auto created = provider::Provider::create(std::move(sources));
  if (!created) std::abort();
  provider::ProviderSettings settings;
  settings.backend = provider::ProviderBackend::Gemini;
  settings.gemini_key = "test-key";
  (void)(*created)->save(settings);
  (*created)->with_config([&](provider::ProviderConfig& config) { config.bases.gemini_api = base; });
  return *created;
}

}  // namespace zanvel::chat::testing
