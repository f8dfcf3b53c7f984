#include "core/provider/dispatch.h"

#include <atomic>

#include <gtest/gtest.h>

#include "core/http/client.h"
#include "core/net/http_server.h"
#include "core/net/replies.h"
#include "core/provider/account_port.h"
#include "core/provider/backend_cloud.h"
#include "core/provider/provider_test_loop.h"
#include "core/runtime/timer.h"

namespace zanvel::provider {
namespace {

namespace asio = boost::asio;
using testing::TestLoop;

const GeminiRequest kHello = Json::parse(R"({"contents":[{"parts":[{"text":"hi"}],"role":"user"}]})");

ResolvedSettings on(ProviderBackend backend, std::string gemini_key = "") {
  ResolvedSettings settings;
  settings.backend = backend;
  settings.gemini_key = std::move(gemini_key);
  return settings;
}

TEST(Route, GeminiOnlyFeaturesAndLocalMode) {
  const Json computer_use = Json::parse(R"({"tools":[{"computerUse":{}}]})");
  const Json null_computer_use = Json::parse(R"({"tools":[{"computerUse":null},5]})");
  ResolvedSettings local = on(ProviderBackend::Custom, "g");
  local.claim = LocalEndpointClaim{.owner = "e", .url = "http://127.0.0.1/v1/chat/completions", .model = "m"};
  const std::string local_text = "This feature is not available in local mode.";
  const std::string key_text = "This feature requires Zanvel Cloud or a Gemini API key in Account settings.";
  struct Case {
    ResolvedSettings settings;
    std::string model;
    Json request;
    std::variant<ProviderBackend, std::string> expected;
  } cases[] = {
      {on(ProviderBackend::OpenRouter, "g"), "gemini-3.1-flash-image", kHello, ProviderBackend::Gemini},
      {on(ProviderBackend::OpenRouter), "gemini-3.1-flash-image", kHello, key_text},
      {on(ProviderBackend::Cloud), "gemini-3.1-flash-image", kHello, ProviderBackend::Cloud},
      {on(ProviderBackend::OpenAI), "gemini-3.1-flash-image ", kHello, ProviderBackend::OpenAI},
      {on(ProviderBackend::OpenAI), "gemini-4-neon", null_computer_use, ProviderBackend::OpenAI},
      {on(ProviderBackend::OpenAI), "gemini-4-neon", computer_use, key_text},
      {on(ProviderBackend::Gemini), "gemini-4-neon", computer_use, ProviderBackend::Gemini},
      {local, "gemini-4-neon", computer_use, local_text},
      {local, "gemini-4-neon", kHello, ProviderBackend::Custom},
  };
  for (const Case& c : cases) {
    auto routed = dispatch::route(c.settings, c.model, c.request);
    if (const auto* backend = std::get_if<ProviderBackend>(&c.expected)) {
      ASSERT_TRUE(routed) << c.model;
      EXPECT_EQ(*routed, *backend) << c.model;
    } else {
      ASSERT_FALSE(routed) << c.model;
      EXPECT_EQ(routed.error().message(), std::get<std::string>(c.expected));
      EXPECT_EQ(routed.error().status(), std::nullopt);
    }
  }
}

// A stream whose events are sent before reading starts.
http::GenerationStream scripted(std::vector<StreamEvent> events) {
  auto [sender, receiver] = http::event_channel(events.size() + 1);
  for (StreamEvent& event : events) sender.try_send(std::move(event));
  return http::GenerationStream(std::move(receiver));
}

Json chunk_of(Json parts) {
  return {{"candidates", Json::array({{{"content", {{"role", "model"}, {"parts", std::move(parts)}}}}})}};
}

TEST(Gather, JoinsTextOntoLastTextPartOnly) {
  TestLoop loop;
  Json call = Json::parse(R"({"functionCall":{"args":{},"name":"f"}})");
  std::vector<StreamEvent> events = {chunk_of(Json::array({{{"text", "Hel"}}})), chunk_of(Json::array({{{"text", "lo"}}})),
                                     Json::object(), chunk_of(Json::array({call})),
                                     chunk_of(Json::array({{{"text", "!"}}})), Json{{"usageMetadata", {{"totalTokenCount", 1}}}},
                                     Json{{"usageMetadata", {{"totalTokenCount", 9}}}}};
  auto reply = loop.run(dispatch::gather(scripted(std::move(events))));
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["candidates"][0]["content"]["parts"], Json::array({{{"text", "Hello"}}, call, {{"text", "!"}}}));
  EXPECT_EQ((*reply)["usageMetadata"]["totalTokenCount"], 9);
  EXPECT_EQ(loop.run(dispatch::gather(scripted({})))->dump(),
            R"({"candidates":[{"content":{"parts":[],"role":"model"}}]})");
  auto failed_reply = loop.run(dispatch::gather(scripted({chunk_of(Json::array({{{"text", "x"}}})), failed("boom")})));
  ASSERT_FALSE(failed_reply);
  EXPECT_EQ(failed_reply.error().message(), "boom");
}

TEST(StreamGenerate, EarlyFailuresAreOneEventThenTheEnd) {
  TestLoop loop;
  ProviderContext context{"/nonexistent", "/nonexistent", nullptr, nullptr, loop.executor()};
  struct Case {
    ResolvedSettings settings;
    std::string model;
    std::string message;
    bool account;
  } cases[] = {
      {on(ProviderBackend::OpenAI), "gemini-3.1-flash-image",
       "This feature requires Zanvel Cloud or a Gemini API key in Account settings.", false},
      {on(ProviderBackend::Cloud), "gemini-4-neon", "Sign in to Zanvel first", true},
  };
  for (const Case& c : cases) {
    auto events = loop.run([&]() -> asio::awaitable<std::vector<StreamEvent>> {
      http::GenerationStream stream = http::stream_generate(context, c.settings, c.model, kHello, std::chrono::seconds(5));
      std::vector<StreamEvent> seen;
      while (auto event = co_await http::next_event(stream)) seen.push_back(std::move(*event));
      EXPECT_FALSE(co_await http::next_event(stream));
      co_return seen;
    }());
    ASSERT_EQ(events.size(), 1u) << c.message;
    EXPECT_EQ(events[0].error().message(), c.message);
    EXPECT_EQ(events[0].error().is_account(), c.account);
  }
}

// A loopback Gemini API: records the last request and answers with `status` and `body`.
struct GeminiServer {
  unsigned status = 200;
  std::string body;
  std::vector<std::string> stream_pieces;
  net::Request last;
  std::unique_ptr<net::HttpServer> server;

  explicit GeminiServer(TestLoop& loop) {
    server = net::HttpServer::start(loop.executor(), [this](const net::Request& request, net::ResponseWriter& writer)
                                                         -> asio::awaitable<void> {
      last = request;
      if (!stream_pieces.empty()) {
        co_await writer.start_stream(200, net::event_stream_headers());
        for (const std::string& piece : stream_pieces) co_await writer.write_chunk(piece);
        co_await writer.finish();
        co_return;
      }
      net::Response response;
      response.status = status;
      response.headers.set("Content-Type", "application/json");
      response.body = body;
      co_await writer.send(std::move(response));
    }).value();
  }

  ResolvedSettings settings() const {
    ResolvedSettings settings = on(ProviderBackend::Gemini, "key-1");
    settings.chat_model = "chat-x";
    settings.bases.gemini_api = server->base_url() + "//";
    return settings;
  }
};

TEST(GeminiOneShot, StatusAndBodyTable) {
  struct Case {
    unsigned status;
    std::string body;
    std::optional<std::string> message;
    std::optional<std::uint16_t> error_status;
  } cases[] = {
      {400, R"({"error":{"message":"bad request"}})", "bad request", 400},
      {429, R"({"error":"slow"})", "slow", 429},
      {500, R"({"message":"top"})", "top", 500},
      {502, "<html></html>", "Gemini request failed (502)", 502},
      {404, R"({"error":{"message":3},"message":"top level"})", "top level", 404},
      {200, R"({"error":{"code":400}})", "Gemini request failed", std::nullopt},
      {200, R"({"candidates":[],"error":"x"})", std::nullopt, std::nullopt},
      {200, "", "Gemini returned an unreadable reply", std::nullopt},
      {204, "", "Gemini returned an unreadable reply", std::nullopt},
  };
  TestLoop loop;
  GeminiServer gemini(loop);
  auto client = std::make_shared<::zanvel::http::Client>(loop.executor());
  ProviderContext context{"/p", "/h", client, nullptr, loop.executor()};
  for (const Case& c : cases) {
    gemini.status = c.status;
    gemini.body = c.body;
    auto reply = loop.run(dispatch::send(std::chrono::seconds(10), context, gemini.settings(), "gemini-4-neon", kHello));
    if (!c.message) {
      ASSERT_TRUE(reply) << c.body;
      EXPECT_EQ(*reply, Json::parse(c.body));
      continue;
    }
    ASSERT_FALSE(reply) << c.body;
    EXPECT_EQ(reply.error().message(), *c.message) << c.body;
    EXPECT_EQ(reply.error().status(), c.error_status) << c.body;
  }
  EXPECT_EQ(gemini.last.target, "/v1beta/models/chat-x:generateContent");
  EXPECT_EQ(gemini.last.headers.get("x-goog-api-key"), "key-1");
  EXPECT_EQ(Json::parse(gemini.last.body), kHello);
}

TEST(GeminiOneShot, EmptyKeyFailsBeforeAnyTraffic) {
  TestLoop loop;
  ProviderContext context{"/p", "/h", std::make_shared<::zanvel::http::Client>(loop.executor()), nullptr, loop.executor()};
  auto reply = loop.run(dispatch::send(std::chrono::seconds(5), context, on(ProviderBackend::Gemini), "m", kHello));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), "Add a Gemini API key in Account settings.");
}

asio::awaitable<std::vector<StreamEvent>> drain(http::GenerationStream stream) {
  std::vector<StreamEvent> events;
  while (auto event = co_await http::next_event(stream)) events.push_back(std::move(*event));
  co_return events;
}

TEST(GeminiStream, DataLinesBecomeChunksAtAnySplit) {
  const std::string body =
      ": comment\n\nevent: x\ndata:\ndata: {\"candidates\":[{\"n\":1}]}\r\n\ndata: not json\n\ndata: {\"n\":2}";
  TestLoop loop;
  GeminiServer gemini(loop);
  auto client = std::make_shared<::zanvel::http::Client>(loop.executor());
  ProviderContext context{"/p", "/h", client, nullptr, loop.executor()};
  for (std::size_t cut : {std::size_t{1}, std::size_t{15}, std::size_t{30}, body.size() - 2}) {
    gemini.stream_pieces = {body.substr(0, cut), body.substr(cut)};
    auto events = loop.run(
        drain(http::stream_generate(context, gemini.settings(), "gemini-3.8-flash", kHello, std::chrono::seconds(10))));
    ASSERT_EQ(events.size(), 2u) << cut;
    EXPECT_EQ(events[0].chunk(), Json::parse(R"({"candidates":[{"n":1}]})"));
    EXPECT_EQ(events[1].chunk(), Json::parse(R"({"n":2})"));
  }
  EXPECT_EQ(gemini.last.target, "/v1beta/models/gemini-3.8-flash:streamGenerateContent?alt=sse");
}

TEST(GeminiStream, RefusedStatusIsTheOnlyEvent) {
  TestLoop loop;
  GeminiServer gemini(loop);
  gemini.status = 204;
  ProviderContext context{"/p", "/h", std::make_shared<::zanvel::http::Client>(loop.executor()), nullptr, loop.executor()};
  auto events = loop.run(drain(http::stream_generate(context, gemini.settings(), "m", kHello, std::chrono::seconds(10))));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].error().message(), "Gemini request failed (204)");
  EXPECT_EQ(events[0].error().status(), 204);
}

TEST(GeminiStream, DroppingTheStreamStopsTheTask) {
  TestLoop loop;
  std::atomic<bool> writer_failed = false;
  auto server = net::HttpServer::start(loop.executor(), [&](const net::Request&, net::ResponseWriter& writer)
                                                            -> asio::awaitable<void> {
    co_await writer.start_stream(200, net::event_stream_headers());
    for (int i = 0; i < 100000; ++i) {
      if (!co_await writer.write_chunk("data: {\"i\":1}\n\n")) {
        writer_failed = true;
        co_return;
      }
    }
  }).value();
  ResolvedSettings settings = on(ProviderBackend::Gemini, "k");
  settings.bases.gemini_api = server->base_url();
  ProviderContext context{"/p", "/h", std::make_shared<::zanvel::http::Client>(loop.executor()), nullptr, loop.executor()};
  loop.run([&]() -> asio::awaitable<void> {
    http::GenerationStream stream = http::stream_generate(context, settings, "m", kHello, std::chrono::seconds(30));
    auto first = co_await http::next_event(stream);
    EXPECT_TRUE(first && first->is_chunk());
  }());
  for (int i = 0; i < 200 && !writer_failed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(writer_failed);
}

// An account whose gateway is a loopback server.
class LoopbackAccount final : public AccountService {
 public:
  LoopbackAccount(std::shared_ptr<::zanvel::http::Client> client, std::string base)
      : client_(std::move(client)), base_(std::move(base)) {}
  AccountState state() const override { return {.readiness = AccountReadiness::Ready}; }
  asio::awaitable<std::expected<std::string, AccountError>> connect_gateway_core(std::chrono::milliseconds,
                                                                                std::string operation,
                                                                                std::string body) override {
    auto response = co_await client_->send(post(operation, std::move(body)));
    if (!response) co_return std::unexpected(AccountError{response.error().message, std::nullopt});
    co_return response->body;
  }
  asio::awaitable<std::expected<::zanvel::http::ResponseStream, AccountError>> connect_sealed_gateway(
      std::string operation, std::string body, std::chrono::milliseconds) override {
    auto response = co_await client_->stream(post(operation, std::move(body)));
    if (!response) co_return std::unexpected(AccountError{response.error().message, std::nullopt});
    if (response->status() != 200) {
      co_return std::unexpected(AccountError{"refused", static_cast<std::uint16_t>(response->status())});
    }
    co_return std::move(*response);
  }

 private:
  ::zanvel::http::Request post(const std::string& operation, std::string body) const {
    ::zanvel::http::Request request;
    request.method = "POST";
    request.url = base_ + "/v1/" + operation;
    request.body = std::move(body);
    return request;
  }

  std::shared_ptr<::zanvel::http::Client> client_;
  std::string base_;
};

TEST(Cloud, EnvelopesAndStream) {
  EXPECT_EQ(backend_cloud::envelope("gemini-4-neon", kHello, backend_cloud::Envelope::Streamed),
            R"({"body":{"contents":[{"parts":[{"text":"hi"}],"role":"user"}]},"model":"gemini-4-neon","stream":true})");
  TestLoop loop;
  GeminiServer gateway(loop);
  gateway.stream_pieces = {"data: {\"candidates\":[]}\n\n\n\n", ": c\ndata:\n", "data: {\"x\":1}\n"};
  auto client = std::make_shared<::zanvel::http::Client>(loop.executor());
  auto account = std::make_shared<LoopbackAccount>(client, gateway.server->base_url());
  ProviderContext context{"/p", "/h", client, account, loop.executor()};
  auto events = loop.run(drain(http::stream_generate(context, on(ProviderBackend::Cloud), "gemini-4-neon", kHello,
                                                     std::chrono::seconds(10))));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].chunk(), Json::parse(R"({"x":1})"));
  EXPECT_EQ(gateway.last.target, "/v1/generate");
  gateway.stream_pieces.clear();
  gateway.body = "not json";
  auto reply = loop.run(dispatch::send(std::chrono::seconds(10), context, on(ProviderBackend::Cloud), "m", kHello));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), "Zanvel gateway returned an unreadable reply");
  EXPECT_EQ(Json::parse(gateway.last.body), Json::parse(R"({"body":{"contents":[{"parts":[{"text":"hi"}],"role":"user"}]},"model":"m"})"));
  context.account = nullptr;
  auto unsigned_reply = loop.run(dispatch::send(std::chrono::seconds(10), context, on(ProviderBackend::Cloud), "m", kHello));
  ASSERT_FALSE(unsigned_reply);
  EXPECT_TRUE(unsigned_reply.error().is_account());
  EXPECT_EQ(unsigned_reply.error().message(), "Sign in to Zanvel first");
}

}  // namespace
}  // namespace zanvel::provider
