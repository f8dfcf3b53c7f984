#include <memory>

#include "core/agent/selftest/scenario_mock.h"
#include "core/agent/selftest/scenarios.h"
#include "core/chat/memory_repo.h"
#include "core/files/unicode_text.h"

namespace zanvel::agent::selftest {

namespace asio = boost::asio;
using Json = nlohmann::json;

namespace {

constexpr std::string_view kQuestion = "What is my favourite code editor? Answer in one short sentence.";
constexpr std::string_view kRecallPath = "/toolResponse/functionResponses/0/response";

bool mentions_zed(std::string_view text) { return files::to_lower(text).find("zed") != std::string::npos; }

// Frames up to the one that carries the recall result, which is returned.
asio::awaitable<std::expected<Json, ScenarioError>> recall_result(MockSession& session) {
  while (true) {
    auto frame = co_await recv_json(session, "recall response");
    if (!frame) co_return std::unexpected(frame.error());
    if (has_value_at(*frame, kRecallPath)) co_return frame->at(Json::json_pointer(std::string(kRecallPath)));
  }
}

asio::awaitable<ScenarioResult> memory_read_mock(Listener listener) {
  auto session = co_await accept_setup(*listener, false);
  if (!session) co_return std::unexpected(session.error());
  if (auto first = co_await recv_json(*session, "memory-read prompt"); !first) co_return std::unexpected(first.error());
  const Json recall = tool_call("mem-r-1", "recall", {{"query", "favourite code editor"}, {"scope", "all"}});
  if (auto sent = co_await send_json(*session, recall); !sent) co_return sent;
  auto result = co_await recall_result(*session);
  if (!result) co_return std::unexpected(result.error());
  const bool found = mentions_zed(result->dump());
  const Json reply = server_turn("What is my favourite code editor?",
                                 found ? "Your favourite code editor is Zed." : "I do not have that saved.");
  if (auto sent = co_await send_json(*session, reply); !sent) co_return sent;
  co_return co_await finish(*session);
}

asio::awaitable<ScenarioResult> memory_read_client(std::shared_ptr<StartedAgent> agent) {
  auto exchange = co_await open_and_ask(*agent, "memory-read", kQuestion, "memory-read exchange");
  if (!exchange) co_return std::unexpected(exchange.error());
  if (auto ended = co_await end_conversation(*agent, "memory-read"); !ended) co_return ended;
  (void)co_await agent->handle.shutdown();
  co_return check(mentions_zed(std::get<notice::Exchange>(*exchange).reply), "memory-read replied zed");
}

asio::awaitable<ScenarioResult> memory_read_body(ScenarioPlace place) {
  auto memory = chat::open_repo_memory(place.home);
  const bool seeded =
      memory && memory->remember("fact", "My favourite code editor is Zed.", std::nullopt, chat::MemoryShelf::Notes);
  if (!seeded) co_return check(false, "memory-read seed");
  auto conversation = run_conversation(place, "memory-read", {}, &memory_read_mock, &memory_read_client);
  co_return co_await std::move(conversation);
}

}  // namespace

asio::awaitable<bool> memory_read_selftest(zanvel::selftest::SelftestContext context) {
  return scenario_entry("memory-read", std::move(context.home), &memory_read_body);
}

}  // namespace zanvel::agent::selftest
