#include "core/provider/chatgpt/backend.h"

#include <fmt/format.h>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/provider/backend.h"
#include "core/provider/chatgpt/events.h"
#include "core/provider/chatgpt/translate.h"
#include "core/provider/openai_json.h"
#include "core/provider/stream_reader.h"
#include "core/provider/vek_signin/auth.h"
#include "core/provider/vek_signin/lock.h"
#include "core/util/read_file.h"

namespace zanvel::provider::backend_vek_chatgpt {
namespace {

namespace asio = boost::asio;
namespace ja = json_access;

constexpr std::string_view kSignInFirst = "Sign in to ChatGPT in vek first.";
constexpr std::string_view kCouldNotRenew = "Could not renew ChatGPT sign-in. Check your sign-in in vek.";

std::optional<VekOAuthSignIn> fresh_sign_in(const std::filesystem::path& auth_file) {
  auto profile_record = [&]() -> std::optional<Json> {
    auto text = util::read_whole_file(auth_file);
    if (!text) return std::nullopt;
    auto document = json::parse_sorted(*text, {json::DuplicateKeys::KeepLast});
    if (!document || !document->is_object()) return std::nullopt;
    const auto record = document->find(vek_auth::kChatGptRecord);
    if (record == document->end()) return std::nullopt;
    return *record;
  }();
  return vek_auth::read_oauth_entry(profile_record);
}

double expiry_ms_from_now(double expires_in) {
  const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  return ((now < 0 ? 0 : now) + expires_in) * 1000.0;
}

// The token request and the save, under the held lock.
asio::awaitable<std::expected<VekOAuthSignIn, ProviderError>> renew(const StreamInputs& inputs,
                                                                     const VekOAuthSignIn& sign_in,
                                                                     const std::filesystem::path& auth_file,
                                                                     const vek_lock::VekLockGuard& guard) {
  ::zanvel::http::Request request;
  request.method = "POST";
  request.url = inputs.endpoints.token;
  request.timeout = kTokenTimeout;
  request.headers = {{"Content-Type", "application/json"}};
  request.body = json::write_compact(Json{{"grant_type", "refresh_token"},
                                          {"refresh_token", sign_in.refresh},
                                          {"client_id", std::string(kClientId)}});
  auto response = co_await inputs.client->send(std::move(request));
  if (!response) co_return std::unexpected(failed(kCouldNotRenew));
  const auto status = static_cast<std::uint16_t>(response->status);
  auto reply = json::parse_sorted(response->body);
  const std::string* access = reply ? ja::nonempty_string_member(*reply, "access_token") : nullptr;
  const Json* expires_in = reply ? ja::member(*reply, "expires_in") : nullptr;
  if (access == nullptr || expires_in == nullptr || !expires_in->is_number() || expires_in->get<double>() <= 0 ||
      response->status != 200) {
    co_return std::unexpected(ProviderError::failed(std::string(kCouldNotRenew), status));
  }
  if (!guard.still_held()) co_return std::unexpected(failed("Lost the lock on vek's sign-ins."));
  const std::string* new_refresh = ja::nonempty_string_member(*reply, "refresh_token");
  co_return vek_auth::save_chatgpt_signin(auth_file, *access, new_refresh != nullptr ? *new_refresh : sign_in.refresh,
                                          expiry_ms_from_now(expires_in->get<double>()));
}

// A sign-in that is good for at least another minute, renewed when needed.
asio::awaitable<std::expected<VekOAuthSignIn, ProviderError>> usable_sign_in(const StreamInputs& inputs) {
  auto sign_in = vek_auth::read_oauth_entry(vek_auth::read_auth_file(inputs.profile, vek_auth::kChatGptRecord));
  if (!sign_in) co_return std::unexpected(failed(kSignInFirst));
  if (!vek_auth::token_expired(*sign_in, std::chrono::system_clock::now())) co_return *sign_in;
  const auto auth_file = vek_auth::auth_file_path(inputs.profile);
  auto guard = co_await vek_lock::acquire(vek_lock::lock_path_for(auth_file));
  if (!guard) co_return std::unexpected(guard.error());
  auto current = fresh_sign_in(auth_file);
  if (!current) co_return std::unexpected(failed(kSignInFirst));
  if (!vek_auth::token_expired(*current, std::chrono::system_clock::now())) co_return *current;
  co_return co_await renew(inputs, *current, auth_file, *guard);
}

::zanvel::http::Request responses_request(const StreamInputs& inputs, const VekOAuthSignIn& sign_in,
                                          std::string body) {
  ::zanvel::http::Request request;
  request.method = "POST";
  request.url = inputs.endpoints.responses;
  request.timeout = inputs.timeout;
  request.headers = {{"Authorization", "Bearer " + sign_in.access},
                     {"chatgpt-account-id", sign_in.account_id},
                     {"OpenAI-Beta", "responses=experimental"},
                     {"originator", "codex_cli_rs"},
                     {"Content-Type", "application/json"},
                     {"Accept", "text/event-stream"}};
  request.body = std::move(body);
  return request;
}

// Forwards the translated events of the body until it ends, fails or the reader goes.
asio::awaitable<void> forward_events(http::LineReader& lines, const http::EventSender& events) {
  bool completed = false;
  for (;;) {
    auto line = co_await lines.next_line();
    if (!line) co_return (void)co_await http::send_event(events, line.error());
    if (!*line) break;
    auto result = vek_chatgpt_events::parse_event(completed, **line);
    if (auto* failure = std::get_if<ProviderError>(&result)) {
      co_return (void)co_await http::send_event(events, std::move(*failure));
    }
    auto* chunk = std::get_if<Json>(&result);
    if (chunk != nullptr && !co_await http::send_event(events, std::move(*chunk))) co_return;
  }
  if (!completed) co_await http::send_event(events, failed("ChatGPT stream ended before completion."));
}

}  // namespace

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into this frame; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
asio::awaitable<void> run_stream(StreamInputs inputs, http::EventSender events) {
  auto sign_in = co_await usable_sign_in(inputs);
  if (!sign_in) co_return (void)co_await http::send_event(events, sign_in.error());
  const std::string model = resolve_model(inputs.model, inputs.settings);
  std::string body = json::write_compact(vek_chatgpt_translate::build_request(model, inputs.request));
  const std::string title(backend_title(inputs.settings.backend));
  auto response = co_await inputs.client->stream(responses_request(inputs, *sign_in, std::move(body)));
  if (!response) {
    co_return (void)co_await http::send_event(
        events, failed(fmt::format("ChatGPT stream failed: {}", response.error().message)));
  }
  auto checked = co_await http::check_status(std::move(*response), title);
  if (!checked) co_return (void)co_await http::send_event(events, checked.error());
  http::LineReader lines(std::move(*checked), title);
  co_await forward_events(lines, events);
}
#pragma GCC diagnostic pop

}  // namespace zanvel::provider::backend_vek_chatgpt

namespace zanvel::provider::http {

GenerationStream spawn_chatgpt_stream(const ProviderContext& context, ResolvedSettings settings,
                                      std::string model, GeminiRequest request, std::chrono::milliseconds timeout) {
  auto [sender, receiver] = event_channel();
  backend_vek_chatgpt::StreamInputs inputs{context.client,     std::move(settings), context.profile_dir,
                                           std::move(model),   std::move(request),  timeout,
                                           backend_vek_chatgpt::Endpoints{}};
  auto task = runtime::spawn(context.executor, backend_vek_chatgpt::run_stream(std::move(inputs), std::move(sender)));
  return GenerationStream(std::move(receiver), runtime::AbortOnDrop<void>(std::move(task)));
}

}  // namespace zanvel::provider::http
