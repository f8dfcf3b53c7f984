#include "core/agent_bridge/selftest.h"

#include <iostream>
#include <string_view>
#include <utility>

#include "core/agent_bridge/selftest_away.h"
#include "core/agent_bridge/selftest_flows.h"
#include "core/agent_bridge/server.h"
#include "core/agent_bridge/tools.h"
#include "core/selftest/temp_file.h"
#include "core/subagents/condense_output.h"
#include "core/subagents/redact.h"
#include "core/subagents/transcript_tail.h"

namespace zanvel::agent_bridge::selftest {
namespace {

namespace asio = boost::asio;
using selftest_harness::FakeAgent;

constexpr std::string_view kFallbackInput =
    "Ask: deploy ios - wanted: build on TestFlight.\n"
    "For you: Build 266 uploaded to TestFlight with Push enabled.\n"
    "Now: No task remains.\n"
    "Next: No task remains.";

void fail(std::string_view what) { std::cout << "agent-bridge: " << what << '\n' << std::flush; }

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char byte : text) {
    count += (byte & 0xC0) != 0x80 ? 1 : 0;
  }
  return count;
}

bool turns_read_back(const std::vector<Json>& turns) {
  if (turns.size() != 3) {
    return false;
  }
  for (const Json& turn : turns) {
    if (!turn.is_object() || !turn.contains("text") || !turn["text"].is_string()) {
      return false;
    }
  }
  return turns[0]["text"] == "Pick a lane" && char_count(turns[1]["text"].get_ref<const std::string&>()) == 500 &&
         turns[2]["text"] == "Asked: Which lane?";
}

Json message_line(std::string role, Json content) {
  return Json{{"message", {{"content", std::move(content)}, {"role", std::move(role)}}}, {"type", "message"}};
}

bool flag_is(const std::optional<Json>& value, const char* member, bool expected) {
  return value && value->is_object() && value->contains(member) && (*value)[member].is_boolean() &&
         (*value)[member].get<bool>() == expected;
}

bool pointer_is(const std::optional<Json>& value, const char* pointer, std::string_view expected) {
  if (!value) {
    return false;
  }
  const Json::json_pointer where(pointer);
  return value->contains(where) && (*value)[where].is_string() &&
         (*value)[where].get_ref<const std::string&>() == expected;
}

std::string render(const std::optional<Json>& value) { return value ? "Some(" + value->dump() + ")" : "None"; }

Json headless_hello() {
  return Json{{"type", "hello"},       {"version", 1},        {"agent", "vek"},    {"session_id", "headless-1"},
              {"interactive", false}, {"surface", "rpc"},    {"pid", 999}};
}

Json headless_question() {
  return Json{{"type", "question_opened"},
              {"request_id", "q-headless"},
              {"session_id", "headless-1"},
              {"questions",
               Json::array({{{"id", "q1"},
                             {"header", "H"},
                             {"question", "Should not appear?"},
                             {"options", Json::array({{{"label", "No"}}})}}})}};
}

Json tui_hello(const std::string& transcript_path) {
  return Json{{"type", "hello"},     {"version", 1},         {"agent", "vek"},        {"session_id", "tui-1"},
              {"title", "ZANVEL"},   {"cwd", "/tmp/ZANVEL"}, {"surface", "tui"},      {"interactive", true},
              {"pid", 1234},         {"transcript_path", transcript_path}};
}

}  // namespace

std::string transcript_fixture() {
  const Json first = message_line(
      "user", Json::array({{{"text", "<system-reminder>x</system-reminder>Pick a lane"}, {"type", "text"}}}));
  const Json second = message_line("assistant", Json::array({{{"text", std::string(900, 'a')}, {"type", "text"}}}));
  const Json third = message_line(
      "assistant",
      Json::array({{{"thinking", "hm"}, {"type", "thinking"}},
                   {{"arguments", {{"questions", Json::array({{{"question", "Which lane?"}}})}}},
                    {"name", "ask_user_question"},
                    {"type", "toolCall"}}}));
  // The noise line keeps its own member order, so it is written by hand.
  const std::string noise = R"({"type":"custom","customType":"work-custody","data":")" + std::string(1000, 'x') + "\"}";
  std::string text = first.dump() + "\n" + second.dump() + "\n" + third.dump();
  for (int line = 0; line < 400; ++line) {
    text += "\n" + noise;
  }
  return text;
}

asio::awaitable<std::optional<std::filesystem::path>> text_checks(runtime::Runtime& runtime,
                                                                  const std::filesystem::path& home) {
  if (subagents::redact::scrub(
          "<ultrawork-mode>NOISE</ultrawork-mode><system-reminder>x</system-reminder>Ship build 266") !=
      "Ship build 266") {
    fail("stripScaffolding failed");
    co_return std::nullopt;
  }
  std::filesystem::path fixture = home / "ab-transcript.jsonl";
  auto written = co_await ::zanvel::selftest::write_temp_file(runtime, fixture, transcript_fixture());
  if (!written) {
    co_return std::nullopt;
  }
  const std::string fixture_text = fixture.string();
  auto read = [fixture_text] { return subagents::read_transcript_tail(fixture_text, 6); };
  const std::vector<Json> turns = co_await runtime.spawn_blocking(std::move(read));
  if (!turns_read_back(turns)) {
    fail("transcript turns not read back");
    co_return std::nullopt;
  }
  const std::string summary = subagents::finish::condense_output(kFallbackInput, "iOS");
  if (summary != "Build 266 uploaded to TestFlight with Push enabled.") {
    fail("fallbackSummary mismatch: " + summary);
    co_return std::nullopt;
  }
  co_return fixture;
}

asio::awaitable<std::optional<FakeAgent>> handshake_checks(std::string socket_path, std::string transcript_path,
                                                           std::shared_ptr<Bridge> bridge) {
  runtime::Runtime& runtime = *bridge->config().runtime;
  {
    std::optional<FakeAgent> headless = selftest_harness::connect(runtime, socket_path);
    if (!headless) {
      co_return std::nullopt;
    }
    headless->send(headless_hello());
    const std::optional<Json> refused = co_await headless->recv();
    if (!flag_is(refused, "accepted", false)) {
      fail("headless session was wrongly accepted");
      co_return std::nullopt;
    }
    headless->send(headless_question());
  }
  std::optional<FakeAgent> tui = selftest_harness::connect(runtime, socket_path);
  if (!tui) {
    co_return std::nullopt;
  }
  tui->send(tui_hello(transcript_path));
  const std::optional<Json> accepted = co_await tui->recv();
  if (!flag_is(accepted, "accepted", true) || !bridge->published_prompts().empty()) {
    fail("tui handshake or headless isolation failed");
    co_return std::nullopt;
  }
  Json list_args = Json::object();
  const std::optional<Json> listed = co_await tools::run(bridge, std::string("agent_list_sessions"), std::move(list_args));
  Json context_args{{"max_messages", 6}, {"session_id", "tui-1"}};
  const std::optional<Json> ctx = co_await tools::run(bridge, std::string("agent_read_context"), std::move(context_args));
  if (!pointer_is(listed, "/sessions/0/session_id", "tui-1") || !pointer_is(ctx, "/messages/0/text", "Pick a lane")) {
    fail("session list/context tools failed: listed=" + render(listed) + " ctx=" + render(ctx));
    co_return std::nullopt;
  }
  co_return tui;
}

namespace {

using selftest_harness::TestIdle;
using selftest_harness::TestPhone;
using selftest_harness::TestSummarizer;

// The stages that need the running bridge; the first failure ends them.
asio::awaitable<bool> bridge_stages(std::string socket_path, std::string transcript_path,
                                    std::shared_ptr<Bridge> bridge,
                                    runtime::WatchReceiver<selftest_harness::PromptList>& prompts,
                                    selftest_away::AwayDoubles doubles) {
  std::optional<FakeAgent> tui = co_await handshake_checks(socket_path, transcript_path, bridge);
  if (!tui) {
    co_return false;
  }
  const bool away = co_await selftest_away::away_checks(bridge, *tui, prompts, doubles);
  doubles.idle->set(false);
  if (!away) {
    co_return false;
  }
  const bool flows = co_await selftest_flows::ask_question_flow(socket_path, bridge, *tui, prompts);
  co_return flows;
}

}  // namespace

asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context) {
  runtime::Runtime& runtime = *context.runtime;
  std::optional<std::filesystem::path> transcript = co_await text_checks(runtime, context.home);
  if (!transcript) {
    co_return false;
  }
  selftest_away::AwayDoubles doubles{std::make_shared<TestIdle>(false), std::make_shared<TestPhone>(),
                                     std::make_shared<TestSummarizer>()};
  BridgeConfig config;
  config.home = context.home;
  config.settings = context.settings;
  config.runtime = &runtime;
  config.idle_probe = doubles.idle;
  config.away_notifier = doubles.phone;
  config.summariser = doubles.summarizer;
  config.finish_delay = std::chrono::nanoseconds::zero();
  auto bridge = std::make_shared<Bridge>(std::move(config));
  const std::string socket_path = (context.home / "ab-test.sock").string();
  if (!server::start(bridge, socket_path)) {
    fail("failed to start socket");
    teardown_state(*bridge);
    co_return false;
  }
  auto prompts = bridge->prompts_feed();
  const bool passed = co_await bridge_stages(socket_path, transcript->string(), bridge, prompts, doubles);
  teardown_state(*bridge);
  (void)co_await ::zanvel::selftest::remove_temp_file(runtime, *transcript);
  co_return passed;
}

}  // namespace zanvel::agent_bridge::selftest
