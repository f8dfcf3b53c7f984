#include "core/provider/tool_loop.h"

#include <set>

#include <fmt/format.h>

#include "core/provider/dispatch.h"
#include "core/provider/model_reply.h"
#include "core/provider/provider_store.h"
#include "core/util/base64.h"

namespace zanvel::provider::model {
namespace {

constexpr int kLastRequest = 2;

class RefusingHandler final : public ToolHandler {
 public:
  boost::asio::awaitable<Json> call(std::string name, Json) override { co_return unknown_tool_response(name); }
};

// The number of UTF-8 characters of `text`.
std::size_t char_count(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

Json first_turn(const ToolLoopRequest& request) {
  std::vector<Json> parts = {text_part(request.user_text)};
  for (const std::string& image : request.images) parts.push_back(inline_data_part("image/jpeg", util::base64_encode(image)));
  return content("user", std::move(parts));
}

std::set<std::string> declared_names(const std::vector<Json>& declarations) {
  std::set<std::string> names;
  for (const Json& declaration : declarations) {
    if (!declaration.is_object()) continue;
    auto name = declaration.find("name");
    if (name != declaration.end() && name->is_string()) names.insert(name->get<std::string>());
  }
  return names;
}

GeminiRequest build(const ToolLoopRequest& request, const Json& contents, int index) {
  GeminiRequest body = {
      {"systemInstruction", {{"parts", Json::array({text_part(request.system_text)})}}},
      {"contents", contents},
      {"generationConfig", {{"responseMimeType", "application/json"}}},
  };
  if (index < kLastRequest && !request.tool_declarations.empty()) {
    Json declarations = Json::array();
    for (const Json& declaration : request.tool_declarations) declarations.push_back(declaration);
    body["tools"] = Json::array({{{"functionDeclarations", std::move(declarations)}}});
  }
  return body;
}

boost::asio::awaitable<Json> answer(ToolHandler& handler, const std::set<std::string>& declared, const Json& call) {
  std::string name;
  Json arguments = Json::object();
  if (call.is_object()) {
    if (auto found = call.find("name"); found != call.end() && found->is_string()) name = found->get<std::string>();
    if (auto found = call.find("args"); found != call.end() && found->is_object()) arguments = *found;
  }
  Json result = unknown_tool_response(name);
  if (declared.contains(name)) result = co_await handler.call(name, std::move(arguments));
  std::optional<Json> id;
  if (call.is_object()) {
    if (auto found = call.find("id"); found != call.end()) id = *found;
  }
  co_return function_response_part(name, std::move(result), std::move(id));
}

}  // namespace

Json unknown_tool_response(std::string_view name) { return {{"error", "Unknown tool " + std::string(name)}}; }

ToolHandler& refuse_tool() {
  static RefusingHandler handler;
  return handler;
}

boost::asio::awaitable<std::expected<Json, ProviderError>> run_tool_loop(ToolHandler& handler, GenerateFn generate,
                                                                        const ToolLoopRequest& request) {
  const std::string& named = request.asked_model.empty() ? request.model : request.asked_model;
  Json contents = Json::array({first_turn(request)});
  const std::set<std::string> declared = declared_names(request.tool_declarations);
  for (int index = 0;; ++index) {
    if (index > kLastRequest) {
      co_return std::unexpected(failed(fmt::format("Model {} kept calling tools.", named)));
    }
    auto reply = co_await generate(build(request, contents, index));
    if (!reply) co_return std::unexpected(reply.error());
    if (auto error = error_message(*reply, named)) co_return std::unexpected(std::move(*error));
    Json model_content = first_candidate_content(*reply).value_or(Json::object());
    std::vector<Json> calls;
    if (model_content.is_object() && model_content.contains("parts") && model_content["parts"].is_array()) {
      auto cursor = next_function_call(model_content["parts"]);
      while (auto call = cursor.next()) calls.push_back(std::move(*call));
    }
    if (calls.empty()) {
      std::string text = content_text(&model_content);
      if (auto object = parse_json_reply(text)) co_return std::move(*object);
      // The length only: failures end up in the log, which never holds a reply's text.
      co_return std::unexpected(
          failed(fmt::format("Model {} did not return JSON ({} chars)", named, char_count(text))));
    }
    std::vector<Json> responses;
    for (const Json& call : calls) responses.push_back(co_await answer(handler, declared, call));
    contents.push_back(std::move(model_content));
    contents.push_back(content("user", std::move(responses)));
  }
}

boost::asio::awaitable<std::expected<Json, ProviderError>> run_tool_loop(ToolHandler& handler,
                                                                        std::shared_ptr<Provider> provider,
                                                                        const ToolLoopRequest& request) {
  ToolLoopRequest named = request;
  if (provider) named.asked_model = resolve_model(request.model, provider->resolved_settings());
  GenerateFn generate = [provider, &request](GeminiRequest body) {
    return model::generate(request.timeout, provider, request.model, std::move(body));
  };
  co_return co_await run_tool_loop(handler, std::move(generate), named);
}

}  // namespace zanvel::provider::model
