#include "core/provider/dispatch.h"

#include "core/json/reader.h"
#include "core/provider/backend_cloud.h"
#include "core/provider/gemini/backend.h"
#include "core/provider/claude_cli/backend.h"
#include "core/provider/http_status.h"
#include "core/provider/anthropic/backend.h"
#include "core/provider/chatgpt/backend.h"
#include "core/provider/openai/backend.h"
#include "core/provider/provider_store.h"

namespace zanvel::provider {
namespace dispatch {
namespace {

bool is_text_part(const Json& part) {
  if (!part.is_object()) return false;
  auto text = part.find("text");
  return text != part.end() && text->is_string();
}

// Adds one chunk's parts: text joins a last text part, anything else is appended.
void collect_parts(const Json& chunk, Json& parts) {
  auto candidates = chunk.find("candidates");
  if (candidates == chunk.end() || !candidates->is_array() || candidates->empty()) return;
  const Json& first = (*candidates)[0];
  if (!first.is_object()) return;
  auto content = first.find("content");
  if (content == first.end() || !content->is_object()) return;
  auto list = content->find("parts");
  if (list == content->end() || !list->is_array()) return;
  for (const Json& part : *list) {
    if (is_text_part(part) && !parts.empty() && is_text_part(parts.back())) {
      parts.back()["text"] = parts.back()["text"].get<std::string>() + part["text"].get<std::string>();
    } else {
      parts.push_back(part);
    }
  }
}

}  // namespace

boost::asio::awaitable<std::expected<GeminiReply, ProviderError>> gather(http::GenerationStream stream) {
  Json parts = Json::array();
  std::optional<Json> usage;
  while (auto event = co_await http::next_event(stream)) {
    if (event->is_failure()) co_return std::unexpected(event->error());
    const Json& chunk = event->chunk();
    if (!chunk.is_object() || chunk.empty()) continue;
    collect_parts(chunk, parts);
    if (auto found = chunk.find("usageMetadata"); found != chunk.end()) usage = *found;
  }
  GeminiReply reply = reply_from_parts({});
  reply["candidates"][0]["content"]["parts"] = std::move(parts);
  if (usage) reply["usageMetadata"] = std::move(*usage);
  co_return reply;
}

boost::asio::awaitable<std::expected<GeminiReply, ProviderError>> send(std::chrono::milliseconds timeout,
                                                                      ProviderContext context,
                                                                      ResolvedSettings settings, std::string model,
                                                                      GeminiRequest request) {
  auto backend = route(settings, model, request);
  if (!backend) co_return std::unexpected(backend.error());
  switch (*backend) {
    case ProviderBackend::Cloud:
      co_return co_await backend_cloud::generate(timeout, context.account, std::move(model), std::move(request),
                                                 context.no_model_text);
    case ProviderBackend::Gemini:
      co_return co_await backend_gemini::generate(timeout, context.client, std::move(settings), std::move(model),
                                                  std::move(request));
    case ProviderBackend::OpenAI:
    case ProviderBackend::OpenRouter:
    case ProviderBackend::Custom:
      co_return co_await backend_openai::generate(timeout, context.client, std::move(settings), std::move(model),
                                                  std::move(request));
    case ProviderBackend::Anthropic:
      co_return co_await backend_anthropic::generate(timeout, context.client, std::move(settings),
                                                     std::move(model), std::move(request));
    case ProviderBackend::VekChatGPT:
      co_return co_await gather(http::spawn_chatgpt_stream(context, std::move(settings), std::move(model),
                                                           std::move(request), timeout));
    case ProviderBackend::VekClaude: {
      std::string mapped = resolve_model(model, settings);
      co_return co_await backend_vek_claude::run(
          {timeout, context.profile_dir, context.home_dir, std::move(mapped), std::move(request)});
    }
  }
  co_return std::unexpected(failed("Unknown model back-end"));
}

}  // namespace dispatch

boost::asio::awaitable<std::expected<GeminiReply, ProviderError>> generate(std::chrono::milliseconds timeout,
                                                                          std::shared_ptr<Provider> provider,
                                                                          std::string model, GeminiRequest request) {
  ProviderContext context = provider->snapshot();
  ResolvedSettings settings = provider->resolved_settings();
  co_return co_await dispatch::send(timeout, std::move(context), std::move(settings), std::move(model),
                                    std::move(request));
}

namespace model {

boost::asio::awaitable<std::expected<GeminiReply, ProviderError>> generate(std::chrono::milliseconds timeout,
                                                                          std::shared_ptr<Provider> provider,
                                                                          std::string model, GeminiRequest request) {
  co_return co_await provider::generate(timeout, std::move(provider), std::move(model), std::move(request));
}

}  // namespace model
}  // namespace zanvel::provider
