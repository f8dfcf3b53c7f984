#include <algorithm>
#include <memory>

#include "core/agent/selftest/scenario_mock.h"
#include "core/agent/selftest/scenarios.h"
#include "core/chat/memory_repo.h"

namespace zanvel::agent::selftest {

namespace asio = boost::asio;
using Json = nlohmann::json;

namespace {

constexpr std::string_view kRememberRequest =
    "Please remember that my favourite code editor is Zed and that I live in Varnhollow.";
constexpr std::string_view kAnswerPath = "/toolResponse/functionResponses/0/response";
constexpr std::size_t kNotesLooked = 20;

bool says_zed(const std::optional<std::string>& text) { return text && text->find("Zed") != std::string::npos; }

bool stored_ok(const Json& frame) {
  const std::string answer(kAnswerPath);
  return text_at(frame, answer + "/status") == "ok" && has_value_at(frame, answer + "/stored") &&
         frame.at(Json::json_pointer(answer + "/stored")) == Json(true);
}

asio::awaitable<ScenarioResult> memory_write_mock(Listener listener) {
  auto session = co_await accept_setup(*listener, false);
  if (!session) co_return std::unexpected(session.error());
  auto typed = co_await recv_json(*session, "memory-write prompt");
  if (!typed) co_return std::unexpected(typed.error());
  if (auto ok = check(says_zed(text_at(*typed, "/realtimeInput/text")), "memory-write prompt text"); !ok) co_return ok;
  const Json remember = tool_call("mem-w-1", "remember",
                                  {{"kind", "fact"}, {"text", "Favourite code editor is Zed and lives in Varnhollow."}});
  if (auto sent = co_await send_json(*session, remember); !sent) co_return sent;
  auto answer = co_await recv_json(*session, "remember response");
  if (!answer) co_return std::unexpected(answer.error());
  if (auto ok = check(stored_ok(*answer), "remember stored"); !ok) co_return ok;
  const Json reply = server_turn(kRememberRequest, "Got it, I will remember Zed and Varnhollow.");
  if (auto sent = co_await send_json(*session, reply); !sent) co_return sent;
  co_return co_await finish(*session);
}

// Whether one of the first 20 notes of a fresh handle on the store has "Zed" in its body.
bool zed_persisted(const std::filesystem::path& home) {
  auto memory = chat::open_repo_memory(home);
  if (!memory) return false;
  const auto notes = memory->list_items();
  const auto looked = notes.begin() + std::ptrdiff_t(std::min(notes.size(), kNotesLooked));
  return std::any_of(notes.begin(), looked,
                     [](const chat::MemoryItem& note) { return note.text.find("Zed") != std::string::npos; });
}

asio::awaitable<ScenarioResult> memory_write_client(std::filesystem::path home, std::shared_ptr<StartedAgent> agent) {
  if (auto exchange = co_await open_and_ask(*agent, "memory-write", kRememberRequest, "memory-write exchange"); !exchange) {
    co_return std::unexpected(exchange.error());
  }
  if (auto ended = co_await end_conversation(*agent, "memory-write"); !ended) co_return ended;
  (void)co_await agent->handle.settle();
  (void)co_await agent->handle.shutdown();
  co_return check(zed_persisted(home), "memory-write persisted Zed");
}

asio::awaitable<ScenarioResult> memory_write_body(ScenarioPlace place) {
  ClientHalf client = [home = place.home](std::shared_ptr<StartedAgent> agent) {
    return memory_write_client(home, std::move(agent));
  };
  return run_conversation(place, "memory-write", {}, &memory_write_mock, std::move(client));
}

}  // namespace

asio::awaitable<bool> memory_write_selftest(zanvel::selftest::SelftestContext context) {
  return scenario_entry("memory-write", std::move(context.home), &memory_write_body);
}

}  // namespace zanvel::agent::selftest
