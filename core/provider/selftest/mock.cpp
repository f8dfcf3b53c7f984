#include "core/provider/selftest/mock.h"

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/util/text.h"

namespace zanvel::provider::selftest_mock {
namespace {

constexpr std::string_view kJson = "application/json";
constexpr std::string_view kEvents = "text/event-stream";

MockResponse json_reply(std::uint16_t status, std::string body) { return {status, std::string(kJson), std::move(body)}; }

std::string sse(std::initializer_list<std::string_view> events) {
  std::string body;
  for (std::string_view event : events) {
    body += "data: ";
    body += event;
    body += "\n\n";
  }
  return body;
}

std::optional<nlohmann::json> parse(std::string_view body) {
  auto parsed = json::parse_sorted(body, {.duplicates = json::DuplicateKeys::KeepLast});
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

bool asks_to_stream(std::string_view body) {
  auto parsed = parse(body);
  if (!parsed || !parsed->is_object()) return false;
  auto stream = parsed->find("stream");
  return stream != parsed->end() && stream->is_boolean() && stream->get<bool>();
}

MockResponse gemini(const MockRequest& request) {
  if (request.path.find("streamGenerateContent") != std::string::npos) {
    return {200, std::string(kEvents),
            sse({R"({"candidates":[{"content":{"parts":[{"text":"gemini-stream"}],"role":"model"}}]})"})};
  }
  return json_reply(200, R"({"candidates":[{"content":{"parts":[{"text":"gemini-ok"}],"role":"model"}}]})");
}

MockResponse openai(const MockRequest& request) {
  if (asks_to_stream(request.body)) {
    return {200, std::string(kEvents),
            sse({R"({"choices":[{"delta":{"content":"openai-stream"}}]})",
                 R"({"choices":[{"delta":{"tool_calls":[{"function":{"arguments":"{\"name\":\"Safari\"}","name":"open_app"},"id":"call_oa_1","index":0}]}}]})",
                 "[DONE]"})};
  }
  return json_reply(200, R"({"choices":[{"message":{"content":"openai-ok"}}]})");
}

// The stream ends with "message_stop" as the service's streams do: the Anthropic back-end fails a
// stream that ends without it.
MockResponse anthropic(const MockRequest& request) {
  if (asks_to_stream(request.body)) {
    return {200, std::string(kEvents),
            sse({R"({"delta":{"text":"anthropic-stream","type":"text_delta"},"index":0,"type":"content_block_delta"})",
                 R"({"content_block":{"id":"tu_1","name":"open_app","type":"tool_use"},"index":1,"type":"content_block_start"})",
                 R"({"delta":{"partial_json":"{\"name\":\"Safari\"}","type":"input_json_delta"},"index":1,"type":"content_block_delta"})",
                 R"({"index":1,"type":"content_block_stop"})", R"({"type":"message_stop"})"})};
  }
  return json_reply(200, R"({"content":[{"text":"anthropic-ok","type":"text"}]})");
}

// The reply text cut inside its tags, so that markup readers see tags split across deltas.
std::vector<std::string> local_pieces(const std::string& model) {
  return {"<thi", "nk>hidden</th", "ink>", model, "<tool_",
          R"(call>{"name":"remember","arguments":{"n":7}}</tool_call>)"};
}

bool authorization_fits(const MockRequest& request, const std::string& model) {
  if (!request.authorization) return model != "saved";
  return model == "saved" && *request.authorization == "Bearer " + std::string(kFixtureTextKey);
}

}  // namespace

MockResponse route_provider_request(const MockRequest& request) {
  const std::string& path = request.path;
  if (path.starts_with("/gemini/")) return gemini(request);
  if (path.starts_with("/openai/")) return openai(request);
  if (path.starts_with("/anthropic/")) return anthropic(request);
  return json_reply(404, R"({"error":"not found"})");
}

MockResponse route_local_request(const MockRequest& request) {
  auto body = parse(request.body);
  if (!body || !body->is_object() || !body->contains("model") || !(*body)["model"].is_string()) {
    return json_reply(400, "{}");
  }
  std::string model = (*body)["model"].get<std::string>();
  if (request.path != "/" + model + "/chat/completions" || !authorization_fits(request, model)) {
    return json_reply(400, "{}");
  }
  std::vector<std::string> pieces = local_pieces(model);
  if (asks_to_stream(request.body)) {
    std::string events;
    for (const std::string& piece : pieces) {
      nlohmann::json delta = {{"choices", nlohmann::json::array({{{"delta", {{"content", piece}}}}})}};
      events += "data: " + json::write_compact(delta) + "\n\n";
    }
    events += "data: [DONE]\n\n";
    return {200, std::string(kEvents), std::move(events)};
  }
  std::string text;
  for (const std::string& piece : pieces) text += piece;
  nlohmann::json reply = {{"choices", nlohmann::json::array({{{"message", {{"content", text}}}}})}};
  return json_reply(200, json::write_compact(reply));
}

std::expected<MockHttpServer, std::string> start(boost::asio::any_io_executor executor, Mode mode) {
  net::Handler handler = [mode](const net::Request& request, net::ResponseWriter& writer) -> boost::asio::awaitable<void> {
    MockRequest mock{request.target, request.body, std::nullopt};
    auto values = request.headers.get_all("authorization");
    if (!values.empty()) mock.authorization = std::string(util::trim_whitespace(values.back()));
    MockResponse answer = mode == Mode::Provider ? route_provider_request(mock) : route_local_request(mock);
    net::Response response;
    response.status = answer.status;
    response.headers.set("Content-Type", answer.content_type);
    response.body = std::move(answer.body);
    co_await writer.send(std::move(response));
  };
  auto server = net::HttpServer::start(std::move(executor), std::move(handler));
  if (!server) return std::unexpected(server.error().message);
  return MockHttpServer(std::move(*server));
}

}  // namespace zanvel::provider::selftest_mock
