#include "core/provider/backend_cloud.h"
#include "core/provider/gemini/backend.h"
#include "core/provider/claude_cli/backend.h"
#include "core/provider/dispatch.h"
#include "core/provider/anthropic/backend.h"
#include "core/provider/chatgpt/backend.h"
#include "core/provider/openai/stream.h"

namespace zanvel::provider::http {
namespace {

GenerationStream start(const ProviderContext& context, EventReceiver events, boost::asio::awaitable<void> task) {
  auto handle = runtime::spawn(context.executor, std::move(task));
  return GenerationStream(std::move(events), runtime::AbortOnDrop<void>(std::move(handle)));
}

}  // namespace

GenerationStream stream_generate(const ProviderContext& context, const ResolvedSettings& settings,
                                 std::string_view model, const GeminiRequest& body,
                                 std::chrono::milliseconds timeout) {
  auto backend = dispatch::route(settings, model, body);
  if (!backend) return failed_stream(backend.error());
  if (*backend == ProviderBackend::Cloud && !context.account) {
    return failed_stream(ProviderError::account(AccountError{context.no_model_text, std::nullopt}));
  }
  if (*backend == ProviderBackend::VekChatGPT) {
    return spawn_chatgpt_stream(context, settings, std::string(model), body, timeout);
  }
  auto [sender, receiver] = event_channel(kStreamCapacity);
  std::string id(model);
  switch (*backend) {
    case ProviderBackend::Cloud:
      return start(context, std::move(receiver),
                   backend_cloud::stream_task(context.account, std::move(id), body, timeout, std::move(sender),
                                              context.no_model_text));
    case ProviderBackend::Gemini:
      return start(context, std::move(receiver),
                   backend_gemini::stream_task(context.client, settings, std::move(id), body, timeout,
                                               std::move(sender)));
    case ProviderBackend::Anthropic:
      return start(context, std::move(receiver),
                   backend_anthropic::stream(context.client, settings, std::move(id), body, timeout,
                                             std::move(sender)));
    case ProviderBackend::VekClaude:
      return start(context, std::move(receiver),
                   backend_vek_claude::stream_task(
                       {timeout, context.profile_dir, context.home_dir, resolve_model(id, settings), body},
                       std::move(sender)));
    default:
      return start(context, std::move(receiver),
                   backend_openai_stream::run(settings, std::move(id), body, timeout, context.client,
                                              std::move(sender)));
  }
}

}  // namespace zanvel::provider::http
