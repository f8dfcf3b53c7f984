#include "core/provider/selftest/vek.h"

#include <unistd.h>

#include <iostream>

#include <boost/asio/this_coro.hpp>

#include "core/home/home.h"
#include "core/http/client.h"
#include "core/provider/backend.h"
#include "core/provider/chatgpt/translate.h"
#include "core/provider/claude_cli/backend.h"
#include "core/provider/dispatch.h"
#include "core/provider/model_reply.h"
#include "core/provider/provider_store.h"
#include "core/util/text.h"

namespace zanvel::provider::selftest_vek {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

constexpr std::string_view kProbeText = "Reply with the single word OK.";

Json probe_request() {
  return {{"contents", Json::array({Json{{"role", "user"}, {"parts", Json::array({Json{{"text", kProbeText}}})}}})}};
}

bool names_read_right() {
  const auto is_vek = [](std::string_view name) {
    auto backend = parse_backend(name);
    return backend && (*backend == ProviderBackend::VekChatGPT || *backend == ProviderBackend::VekClaude);
  };
  return parse_backend("vekChatGPT") == ProviderBackend::VekChatGPT &&
         parse_backend("vekClaude") == ProviderBackend::VekClaude && !is_vek("zanvelCloud") && !is_vek("gemini") &&
         !is_vek("unknown");
}

bool chatgpt_probe_reads() {
  const Json body = vek_chatgpt_translate::build_request("gpt-6-luna", probe_request());
  if (body.value(Json::json_pointer("/input/0/content/0/text"), Json()) != kProbeText) return false;
  const char* lines[] = {
      "event: response.output_text.delta",
      R"(data: {"type":"response.output_text.delta","delta":"OK"})",
      R"(data: {"type":"response.completed","response":{"usage":{"input_tokens":4,"output_tokens":1,"total_tokens":5}}})",
  };
  bool completed = false;
  Json parts = Json::array();
  for (const char* line : lines) {
    auto result = vek_chatgpt_events::parse_event(completed, line);
    if (std::holds_alternative<ProviderError>(result)) return false;
    const auto* chunk = std::get_if<Json>(&result);
    if (chunk == nullptr) continue;
    const auto content = model::first_candidate_content(*chunk);
    if (content && content->is_object() && content->contains("parts") && (*content)["parts"].is_array()) {
      for (const auto& part : (*content)["parts"]) parts.push_back(part);
    }
  }
  const Json content = {{"parts", parts}};
  return completed && util::trim_whitespace(model::content_text(&content)) == "OK";
}

bool claude_probe_reads() {
  const auto rendered = backend_vek_claude::render_prompt("claude-sonnet-5-5", probe_request());
  return rendered.prompt.find(kProbeText) != std::string::npos &&
         selftest::reply_is_ok(backend_vek_claude::parse_result(
             R"({"type":"result","subtype":"success","is_error":false,"result":"OK\n"})"));
}

std::filesystem::path current_folder() {
  std::error_code error;
  auto folder = std::filesystem::current_path(error);
  return error ? std::filesystem::path() : folder;
}

asio::awaitable<bool> run_live(const ::zanvel::selftest::SelftestContext& context, const std::string& name) {
  auto backend = parse_backend(name);
  if (!backend || (*backend != ProviderBackend::VekChatGPT && *backend != ProviderBackend::VekClaude)) {
    std::cerr << "vek-subscriptions: unknown or non-vek backend '" << name << "'\n";
    co_return false;
  }
  const auto executor = co_await asio::this_coro::executor;
  ProviderSources sources;
  sources.provider_file = context.home / "provider.json";
  sources.profile_dir = home::user_home_dir().value_or(std::filesystem::path());
  sources.home_dir = current_folder();
  sources.client = std::make_shared<::zanvel::http::Client>(executor);
  sources.executor = executor;
  auto store = Provider::create(std::move(sources));
  if (!store) co_return false;
  ProviderSettings settings;
  settings.backend = *backend;
  if (!(*store)->save(settings)) co_return false;
  auto reply = co_await generate(30s, *store, "gemini-4-hydrogen", probe_request());
  if (!reply) {
    std::cerr << "vek-subscriptions (" << name << "): " << reply.error().message() << "\n";
    co_return false;
  }
  co_return model::content_text(model::first_candidate_content(*reply)) == "OK";
}

}  // namespace

asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context) {
  for (const auto& argument : context.args) {
    if (argument.empty() || !argument.starts_with("-")) co_return co_await run_live(context, argument);
  }
  co_return names_read_right() && chatgpt_probe_reads() && claude_probe_reads();
}

}  // namespace zanvel::provider::selftest_vek
