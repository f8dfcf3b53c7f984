#include "core/provider/tool_loop.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

namespace zanvel::provider::model {
namespace {

namespace asio = boost::asio;

template <class T>
T run(asio::awaitable<T> work) {
  asio::io_context io;
  auto future = asio::co_spawn(io, std::move(work), asio::use_future);
  io.run();
  return future.get();
}

Json reply_with(Json parts) {
  return {{"candidates", Json::array({{{"content", {{"role", "model"}, {"parts", std::move(parts)}}}}})}};
}

Json call(std::string name, Json args, std::optional<std::string> id = {}) {
  Json body = {{"name", std::move(name)}, {"args", std::move(args)}};
  if (id) body["id"] = *id;
  return {{"functionCall", std::move(body)}};
}

// Answers each request with the next scripted reply and keeps every request it saw.
struct Script {
  std::vector<Json> replies{};
  std::vector<Json> requests{};

  GenerateFn fn() {
    return [this](GeminiRequest request) -> asio::awaitable<std::expected<GeminiReply, ProviderError>> {
      requests.push_back(request);
      std::size_t index = requests.size() - 1;
      if (index >= replies.size()) co_return std::unexpected(failed("no more replies"));
      co_return replies[index];
    };
  }
};

struct Recorder final : ToolHandler {
  std::vector<std::pair<std::string, Json>> calls;
  asio::awaitable<Json> call(std::string name, Json arguments) override {
    calls.emplace_back(name, arguments);
    Json result = Json::object();
    result["ok"] = name;
    co_return result;
  }
};

ToolLoopRequest request_with_tools() {
  return {.model = "m1", .system_text = "sys", .user_text = "hi", .images = {"\xff\xd8"},
          .tool_declarations = {{{"name", "recall"}}, {{"name", "read_snapshots"}}}, .timeout = {}};
}

TEST(ToolLoop, FencedAnswerEndsAfterOneRequest) {
  Script script{{reply_with(Json::array({{{"text", "```json\n{\"a\":1}\n```"}}}))}};
  Recorder handler;
  auto result = run(run_tool_loop(handler, script.fn(), request_with_tools()));
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, Json({{"a", 1}}));
  ASSERT_EQ(script.requests.size(), 1u);
  const Json& sent = script.requests[0];
  EXPECT_EQ(sent["systemInstruction"], Json::parse(R"({"parts":[{"text":"sys"}]})"));
  EXPECT_EQ(sent["generationConfig"], Json::parse(R"({"responseMimeType":"application/json"})"));
  EXPECT_EQ(sent["contents"][0]["parts"][1], Json::parse(R"({"inlineData":{"data":"/9g=","mimeType":"image/jpeg"}})"));
  EXPECT_EQ(sent["tools"][0]["functionDeclarations"].size(), 2u);
}

TEST(ToolLoop, ToolsOfferedTwiceThenKeptCalling) {
  Json calling = reply_with(Json::array({call("recall", {{"q", 1}})}));
  Script script{{calling, calling, calling}};
  Recorder handler;
  auto result = run(run_tool_loop(handler, script.fn(), request_with_tools()));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "Model m1 kept calling tools.");
  ASSERT_EQ(script.requests.size(), 3u);
  EXPECT_TRUE(script.requests[0].contains("tools"));
  EXPECT_TRUE(script.requests[1].contains("tools"));
  EXPECT_FALSE(script.requests[2].contains("tools"));
  EXPECT_EQ(handler.calls.size(), 3u);
}

TEST(ToolLoop, CallsAnsweredInOrderWithIdsAndUnknownTools) {
  Json parts = Json::array({call("recall", {{"q", 1}}, "c1"), call("nope", Json::object()),
                            {{"functionCall", {{"name", "read_snapshots"}, {"args", "text"}}}}});
  Script script{{reply_with(parts), reply_with(Json::array({{{"text", "{\"done\":true}"}}}))}};
  Recorder handler;
  auto result = run(run_tool_loop(handler, script.fn(), request_with_tools()));
  ASSERT_TRUE(result);
  ASSERT_EQ(handler.calls.size(), 2u);
  EXPECT_EQ(handler.calls[0].first, "recall");
  EXPECT_EQ(handler.calls[1].second, Json::object());
  const Json& contents = script.requests[1]["contents"];
  ASSERT_EQ(contents.size(), 3u);
  EXPECT_EQ(contents[1]["parts"], parts);
  EXPECT_EQ(contents[2], Json::parse(R"({"role":"user","parts":[
      {"functionResponse":{"id":"c1","name":"recall","response":{"ok":"recall"}}},
      {"functionResponse":{"name":"nope","response":{"error":"Unknown tool nope"}}},
      {"functionResponse":{"name":"read_snapshots","response":{"ok":"read_snapshots"}}}]})"));
}

TEST(ToolLoop, FailuresCarryTheModelId) {
  struct Case {
    Json reply;
    std::string message;
  } cases[] = {
      {Json::parse(R"({"error":{"code":3}})"), "m1: unknown error"},
      {reply_with(Json::array({{{"text", std::string(250, 'x')}}})), "Model m1 did not return JSON (250 chars)"},
      {reply_with(Json::array({{{"text", "\u00e9\u00e9 my secret\nplan"}}})), "Model m1 did not return JSON (17 chars)"},
  };
  for (const Case& c : cases) {
    Script script{{c.reply}};
    auto result = run(run_tool_loop(refuse_tool(), script.fn(), request_with_tools()));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), c.message);
  }
}

TEST(ToolLoop, FailuresNameTheModelTheBackEndWasAsked) {
  ToolLoopRequest request = request_with_tools();
  request.asked_model = "qwen-local";
  Json calling = reply_with(Json::array({call("recall", Json::object())}));
  const struct {
    std::vector<Json> replies;
    std::string message;
  } cases[] = {
      {{reply_with(Json::array({{{"text", "no"}}}))}, "Model qwen-local did not return JSON (2 chars)"},
      {{Json::parse(R"({"error":{"code":3}})")}, "qwen-local: unknown error"},
      {{calling, calling, calling}, "Model qwen-local kept calling tools."},
  };
  for (const auto& c : cases) {
    Script script{c.replies};
    Recorder handler;
    auto result = run(run_tool_loop(handler, script.fn(), request));
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(result.error().message(), c.message);
    EXPECT_EQ(script.requests.size(), c.replies.size());
  }
}

TEST(ToolLoop, WithoutDeclarationsNoToolsAndEveryCallUnknown) {
  ToolLoopRequest request = request_with_tools();
  request.tool_declarations.clear();
  Script script{{reply_with(Json::array({call("recall", Json::object())})),
                 reply_with(Json::array({{{"text", "{}"}}}))}};
  Recorder handler;
  auto result = run(run_tool_loop(handler, script.fn(), request));
  ASSERT_TRUE(result);
  EXPECT_TRUE(handler.calls.empty());
  EXPECT_FALSE(script.requests[0].contains("tools"));
  EXPECT_EQ(script.requests[1]["contents"][2]["parts"][0]["functionResponse"]["response"],
            Json::parse(R"({"error":"Unknown tool recall"})"));
}

}  // namespace
}  // namespace zanvel::provider::model
