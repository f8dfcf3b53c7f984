#include "core/provider/gemini/backend.h"

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/provider/http_status.h"
#include "core/provider/sse_data.h"
#include "core/provider/stream_reader.h"

namespace zanvel::provider::backend_gemini {
namespace {

std::expected<GeminiReply, ProviderError> read_reply(const ::zanvel::http::Response& response) {
  if (auto refused = http::error_from_status(response.status, response.body, kTitle)) {
    return std::unexpected(std::move(*refused));
  }
  auto parsed = json::parse_sorted(response.body, {.duplicates = json::DuplicateKeys::KeepLast});
  if (!parsed) return std::unexpected(failed("Gemini returned an unreadable reply"));
  if (parsed->is_object()) {
    auto error = parsed->find("error");
    if (error != parsed->end() && error->is_object()) {
      auto message = error->find("message");
      bool has_text = message != error->end() && message->is_string();
      return std::unexpected(failed(has_text ? message->get<std::string>() : "Gemini request failed"));
    }
  }
  return std::move(*parsed);
}

}  // namespace

std::expected<::zanvel::http::Request, ProviderError> build_request(const ResolvedSettings& settings,
                                                                    std::string_view model,
                                                                    const GeminiRequest& body,
                                                                    std::string_view method,
                                                                    std::chrono::milliseconds timeout) {
  if (settings.gemini_key.empty()) return std::unexpected(failed("Add a Gemini API key in Account settings."));
  std::string_view base = settings.bases.gemini_api;
  while (base.ends_with('/')) base.remove_suffix(1);
  std::string url = fmt::format("{}/v1beta/models/{}:{}", base, resolve_model(model, settings), method);
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed || parsed->encoded_host().empty()) return std::unexpected(failed("Invalid Gemini endpoint"));
  ::zanvel::http::Request request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers = {{"x-goog-api-key", settings.gemini_key}, {"Content-Type", "application/json"}};
  request.body = json::write_compact(body);
  request.timeout = timeout;
  return request;
}

boost::asio::awaitable<std::expected<GeminiReply, ProviderError>> generate(
    std::chrono::milliseconds timeout, std::shared_ptr<::zanvel::http::Client> client, ResolvedSettings settings,
    std::string model, GeminiRequest body) {
  auto request = build_request(settings, model, body, kOneShotMethod, timeout);
  if (!request) co_return std::unexpected(request.error());
  auto response = co_await client->send(std::move(*request));
  if (!response) co_return std::unexpected(failed("Gemini request failed: " + response.error().message));
  co_return read_reply(*response);
}

boost::asio::awaitable<void> stream_task(std::shared_ptr<::zanvel::http::Client> client, ResolvedSettings settings,
                                         std::string model, GeminiRequest body, std::chrono::milliseconds timeout,
                                         http::EventSender events) {
  auto request = build_request(settings, model, body, kStreamMethod, timeout);
  if (!request) {
    co_await http::send_event(events, request.error());
    co_return;
  }
  auto response = co_await client->stream(std::move(*request));
  if (!response) {
    co_await http::send_event(events, failed("Gemini stream failed: " + response.error().message));
    co_return;
  }
  auto checked = co_await http::check_status(std::move(*response), kTitle);
  if (!checked) {
    co_await http::send_event(events, checked.error());
    co_return;
  }
  http::LineReader lines(std::move(*checked), std::string(kTitle));
  co_await http::forward_data_lines(lines, events);
}

}  // namespace zanvel::provider::backend_gemini
