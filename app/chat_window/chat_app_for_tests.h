// Test support for the chat window tests that run the real window in a fresh process: a loopback
// OpenAI-compatible model that streams a reply piece by piece, the desktop start-up's steps that
// the chat state needs, the app run with them, and opening the window from a test thread. For
// tests and benchmarks only.
#pragma once

#include <chrono>
#include <cstdlib>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/chat_window/chat_window.h"
#include "app/commands/dispatch.h"
#include "app/selftest/launcher.h"
#include "app/selftest/main_thread_task.h"
#include "app/startup/startup.h"
#include "app/startup/steps.h"
#include "app/windows/windows.h"
#include "core/net/http_server.h"
#include "core/net/replies.h"
#include "core/provider/load.h"
#include "core/provider/provider_store.h"
#include "core/runtime/timer.h"
#include "core/secrets/secret_store.h"

namespace zanvel::chat_window::testing {

// Each streamed request gets `pieces` one by one, `gap` apart, and any other request a plain
// empty memory answer. It records the bodies of the streamed requests.
class StreamingModel {
 public:
  // A question holding this is answered with a server error.
  static constexpr std::string_view kFailingQuestion = "please fail";

  StreamingModel(runtime::Runtime& runtime, std::vector<std::string> pieces, std::chrono::milliseconds gap)
      : shared_(std::make_shared<Shared>(std::move(pieces), gap)) {
    auto server = net::HttpServer::start(runtime.executor(), [shared = shared_](const net::Request& request, net::ResponseWriter& writer) {
      return serve(shared, request.body, writer);
    });
    if (!server) std::abort();
    server_ = std::move(*server);
  }
  ~StreamingModel() { server_->stop(); }

  std::string base() const { return server_->base_url() + "/v1"; }
  std::vector<std::string> streamed_bodies() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->streamed;
  }

 private:
  using Json = nlohmann::json;

  // Shared with the running replies, which may outlive the model by a write or a gap.
  struct Shared {
    Shared(std::vector<std::string> pieces, std::chrono::milliseconds gap) : pieces(std::move(pieces)), gap(gap) {}
    const std::vector<std::string> pieces;
    const std::chrono::milliseconds gap;
    std::mutex mutex;
    std::vector<std::string> streamed;  // guarded by mutex
  };

  static Json delta(std::string_view text, bool last) {
    Json choice = {{"index", 0}, {"delta", {{"content", text}}}};
    choice["finish_reason"] = last ? Json("stop") : Json(nullptr);
    return {{"id", "test"}, {"object", "chat.completion.chunk"}, {"choices", Json::array({choice})}};
  }

  // Literal-built values stay out of the coroutine below: g++ 12 rejects them in its co_await expressions.
  static constexpr std::string_view kStreamEnd = "[DONE]";
  static net::Response memory_answer() {
    const nlohmann::ordered_json message = {{"role", "assistant"}, {"content", "{\"memories\":[]}"}};
    const nlohmann::ordered_json choice = {{"index", 0}, {"message", message}};
    return net::json_response(200, {{"choices", nlohmann::ordered_json::array({choice})}});
  }
  static net::Response failure_answer() {
    return net::json_response(500, {{"error", {{"message", "the test model fails on purpose"}}}});
  }
  static bool is_streamed(const std::string& body) {
    const Json request = Json::parse(body, nullptr, false);
    return request.is_object() && request.contains("stream") && request["stream"] == true;
  }

  static boost::asio::awaitable<void> serve(std::shared_ptr<Shared> self, std::string body, net::ResponseWriter& writer) {
    if (!is_streamed(body)) {
      co_await writer.send(memory_answer());
      co_return;
    }
    {
      std::lock_guard lock(self->mutex);
      self->streamed.push_back(body);
    }
    if (body.find(kFailingQuestion) != std::string::npos) {
      co_await writer.send(failure_answer());
      co_return;
    }
    if (!co_await writer.start_stream(200, net::event_stream_headers())) co_return;
    const std::size_t count = self->pieces.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (!co_await writer.write_chunk(net::sse_event(delta(self->pieces[i], i + 1 == count).dump()))) co_return;
      co_await runtime::sleep_for(self->gap);
    }
    const std::string end = net::sse_event(kStreamEnd);
    if (!co_await writer.write_chunk(end)) co_return;
    co_await writer.finish();
  }

  std::shared_ptr<Shared> shared_;
  std::unique_ptr<net::HttpServer> server_;
};

// The desktop start-up's steps that the chat state needs, with the provider store of the home
// folder pointed at the model (its keys in a secret file of the home, never the keyring).
inline std::vector<app::StartupStep> chat_startup_steps(std::string model_base) {
  auto provider_store = [model_base](app::StartupState& state) -> std::expected<void, std::string> {
    provider::settings::LoadOptions options;
    options.executor = state.runtime->executor();
    options.secrets = secrets::SecretStore::open(state.home, secrets::StoreMode::Selftest);
    auto store = provider::settings::load(state.home, std::move(options));
    if (!store) return std::unexpected(store.error());
    provider::ProviderSettings settings;
    settings.backend = provider::ProviderBackend::Custom;
    settings.text_key = "shot-key";
    settings.base_url = model_base;
    settings.chat_model = "shot-chat";
    settings.fast_model = "shot-fast";
    if (auto saved = (*store)->save(settings); !saved) return std::unexpected(saved.error().message);
    state.shell->states().manage(std::move(*store));
    return {};
  };
  using app::OnFailure;
  return {{"home folder", OnFailure::Stop, app::steps::resolve_home_folder},
          {"log", OnFailure::Log, app::steps::open_log},
          {"settings", OnFailure::Stop, app::steps::open_settings},
          {"provider store", OnFailure::Stop, provider_store},
          {"chat state", OnFailure::Stop, app::steps::build_chat_state},
          {"managed states", OnFailure::Stop, app::steps::register_managed_states}};
}

// Runs the windowed app with the commands of the program and the chat state of the desktop
// start-up on `runtime`, the model at `model_base`; gives whether `body` passed. Call once a
// process, on its main thread.
inline bool run_chat_app(std::string name, runtime::Runtime& runtime, std::string model_base, selftest::Body body) {
  auto dispatcher = std::make_shared<commands::Dispatcher>(commands::build_command_table(),
                                                           commands::CoreHandles{nullptr, nullptr, &runtime});
  app::StartupState state;
  state.runtime = &runtime;
  state.args = {"zanvel"};
  const auto steps = chat_startup_steps(std::move(model_base));
  selftest::WindowedTest test;
  test.name = std::move(name);
  test.invoke = commands::invoke_handler(dispatcher);
  test.setup = [&](shell::Shell& shell, const selftest::StartBody&) -> std::expected<void, std::string> {
    dispatcher->attach_app(shell);
    state.shell = &shell;
    return app::run_steps(state, steps);
  };
  test.body = std::move(body);
  return selftest::run_windowed(std::move(test));
}

// Opens the chat window with chat_window::open, as the tray does, and gives it.
inline std::expected<std::shared_ptr<shell::Window>, std::string> open_chat_window(const selftest::AppHandle& app) {
  return selftest::on_main_thread<std::shared_ptr<shell::Window>>(
      app, "schedule open", "receive open", [](shell::Shell& shell) -> selftest::TaskReply<std::shared_ptr<shell::Window>> {
        open(shell);
        if (auto opened = shell.window(windows::kChatLabel)) return opened;
        return std::unexpected(std::string("chat_window::open left no chat window"));
      });
}

}  // namespace zanvel::chat_window::testing
