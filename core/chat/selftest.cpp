#include "core/chat/selftest.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "core/chat/memory_repo.h"
#include "core/chat/selftest_mock.h"
#include "core/chat/tools.h"
#include "core/provider/load.h"
#include "core/provider/provider_store.h"
#include "core/provider/selftest/fixture_provider.h"
#include "core/runtime/task.h"
#include "core/runtime/timer.h"

namespace zanvel::chat::selftest {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Waits on the mock have a bound of their own, so that a broken turn fails instead of hanging.
constexpr std::chrono::seconds kWaitLimit{30};

constexpr std::string_view kLiveQuestion =
    "What is seven times six? Answer in one short sentence, then add a short markdown tip on reverting a git "
    "file with a ### heading, two bullets, and a short ```sh code block.";

std::shared_ptr<ChatSession> open_session(const ::zanvel::selftest::SelftestContext& context,
                                          std::shared_ptr<provider::Provider> provider) {
  auto memory = open_repo_memory(context.home);
  auto tools = make_chat_tools(
      {.home = context.home, .memory = memory, .provider = provider, .runtime = context.runtime});
  return ChatSession::create({.home = context.home,
                              .settings = context.settings,
                              .provider = std::move(provider),
                              .memory = std::move(memory),
                              .tools = std::move(tools)});
}

std::expected<std::shared_ptr<provider::Provider>, std::string> mock_provider(
    const ::zanvel::selftest::SelftestContext& context, asio::any_io_executor executor, const std::string& base) {
  return provider::selftest::fixture_provider(
      context.home, std::move(executor),
      {"provider-chat-selftest.json", base, "selftest-key", "selftest-chat", "selftest-fast"});
}

// The port the acceptor listens on, or none when it could not be set up.
std::optional<std::uint16_t> listen_on_loopback(tcp::acceptor& acceptor) {
  const tcp::endpoint loopback(asio::ip::make_address("127.0.0.1"), 0);
  boost::system::error_code error;
  acceptor.open(loopback.protocol(), error);
  if (!error) acceptor.bind(loopback, error);
  if (!error) acceptor.listen(tcp::acceptor::max_listen_connections, error);
  if (error) return std::nullopt;
  const tcp::endpoint bound = acceptor.local_endpoint(error);
  if (error) return std::nullopt;
  return bound.port();
}

bool cancelled_cleanly(const std::expected<ChatSessionState, runtime::TaskError>& ended) {
  return ended && !ended->last_error && !ended->streaming;
}

asio::awaitable<bool> mock_variant(::zanvel::selftest::SelftestContext context) {
  const auto executor = co_await asio::this_coro::executor;
  auto shared = std::make_shared<selftest_mock::MockChatShared>();
  tcp::acceptor acceptor(executor);
  const auto port = listen_on_loopback(acceptor);
  if (!port) {
    std::fputs("chat selftest: failed to start mock HTTP server\n", stderr);
    co_return false;
  }
  const std::string base = fmt::format("http://127.0.0.1:{}/v1", *port);
  runtime::AbortOnDrop<void> server(runtime::spawn(executor, selftest_mock::serve(std::move(acceptor), shared)));

  auto provider = mock_provider(context, executor, base);
  if (!provider) co_return false;
  auto session = open_session(context, *provider);

  std::string question(kMockQuestion);
  const ChatSessionState first = co_await session->send(std::move(question), Rollover::CloseIdle);
  const std::string answer = answer_of(first);
  const bool saved = is_saved(first);
  const bool unavailable = shared->saw_unavailable.get();
  const bool guide = shared->saw_guide.get();

  const std::string first_id = first.chat_id;
  (void)session->close_and_transcribe();
  const ChatSessionState after_close = session->snapshot();
  const bool new_chat = after_close.chat_id != first_id && after_close.messages.empty() &&
                        std::any_of(after_close.chats.begin(), after_close.chats.end(),
                                    [&](const ChatSummary& chat) { return chat.id == first_id; });

  auto cancel_task = runtime::spawn(executor, session->send("CANCEL_ME", Rollover::Keep));
  const auto started = co_await runtime::timeout(kWaitLimit, shared->started.wait());
  bool cancel = started.has_value();
  if (cancel) {
    // The turn must end on the cancel alone, while the mock still holds its stream open.
    session->cancel_turn();
    auto ended = co_await runtime::timeout(kWaitLimit, cancel_task.join());
    cancel = ended && cancelled_cleanly(*ended);
  } else {
    cancel_task.abort();
  }
  shared->release.give();

  std::fputs(fmt::format("chat: answer={} saved={} guide={} unavail={} new_chat={} cancel={}\n",
                         nlohmann::json(answer).dump(), saved, guide, unavailable, new_chat, cancel)
                 .c_str(),
             stdout);
  co_return answer.find("42") != std::string::npos && !first.last_error && saved && guide && unavailable &&
      cancel && new_chat;
}

asio::awaitable<bool> live_variant(::zanvel::selftest::SelftestContext context) {
  const auto executor = co_await asio::this_coro::executor;
  auto provider = provider::settings::load(context.home, {.executor = executor, .account = nullptr, .secrets = {}});
  if (!provider) {
    std::fputs("chat live selftest: failed to create provider\n", stderr);
    co_return false;
  }
  auto session = open_session(context, *provider);
  std::string question(kLiveQuestion);
  const ChatSessionState state = co_await session->send(std::move(question), Rollover::CloseIdle);
  const std::string answer = answer_of(state);
  std::fputs(fmt::format("chat live answer: {}\n", answer).c_str(), stdout);
  co_return answer.find("42") != std::string::npos && !state.last_error && is_saved(state);
}

}  // namespace

std::string answer_of(const ChatSessionState& state) {
  for (auto message = state.messages.rbegin(); message != state.messages.rend(); ++message) {
    if (message->role == ChatRole::Zanvel) return message->text;
  }
  return {};
}

bool is_saved(const ChatSessionState& state) {
  return std::any_of(state.chats.begin(), state.chats.end(),
                     [&](const ChatSummary& chat) { return chat.id == state.chat_id; });
}

bool wants_live(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--live") != args.end();
}

asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context) {
  if (wants_live(context.args)) co_return co_await live_variant(std::move(context));
  co_return co_await mock_variant(std::move(context));
}

}  // namespace zanvel::chat::selftest
