#include "core/provider/backend_cloud.h"

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/provider/no_model.h"
#include "core/provider/sse_data.h"
#include "core/provider/stream_reader.h"

namespace zanvel::provider {

std::expected<std::shared_ptr<AccountService>, ProviderError> require_signed_in(
    const std::shared_ptr<AccountService>& account) {
  if (!account) return std::unexpected(ProviderError::account(sign_in_first()));
  return account;
}

namespace backend_cloud {

std::string envelope(std::string_view model, const GeminiRequest& request, Envelope kind) {
  Json document = {{"body", request}, {"model", std::string(model)}};
  if (kind == Envelope::Streamed) document["stream"] = true;
  return json::write_compact(document);
}

boost::asio::awaitable<std::expected<GeminiReply, ProviderError>> generate(std::chrono::milliseconds timeout,
                                                                          std::shared_ptr<AccountService> account,
                                                                          std::string model, GeminiRequest body,
                                                                          std::string no_model) {
  auto signed_in = require_signed_in(account);
  if (!signed_in) co_return std::unexpected(signed_in.error());
  auto reply = co_await (*signed_in)->connect_gateway_core(timeout, std::string(kOperation),
                                                           envelope(model, body, Envelope::OneShot));
  if (!reply) {
    co_return std::unexpected(
        ProviderError::account(explain_cloud_failure(std::move(reply.error()), account->state(), no_model)));
  }
  auto parsed = json::parse_sorted(*reply, {.duplicates = json::DuplicateKeys::KeepLast});
  if (!parsed) co_return std::unexpected(failed("Zanvel gateway returned an unreadable reply"));
  co_return std::move(*parsed);
}

boost::asio::awaitable<void> stream_task(std::shared_ptr<AccountService> account, std::string model,
                                         GeminiRequest body, std::chrono::milliseconds timeout,
                                         http::EventSender events, std::string no_model) {
  auto response = co_await account->connect_sealed_gateway(std::string(kOperation),
                                                          envelope(model, body, Envelope::Streamed), timeout);
  if (!response) {
    co_await http::send_event(
        events, ProviderError::account(explain_cloud_failure(std::move(response.error()), account->state(), no_model)));
    co_return;
  }
  http::LineReader lines(std::move(*response), std::string(kTitle));
  co_await http::forward_data_lines(lines, events);
}

}  // namespace backend_cloud
}  // namespace zanvel::provider
