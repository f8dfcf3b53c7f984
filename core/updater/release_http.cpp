#include "core/updater/release_http.h"

#include <charconv>
#include <chrono>
#include <limits>

namespace zanvel::updater {

std::expected<UpdaterClient, UpdateError> UpdaterClient::make(UpdaterConfig config,
                                                              boost::asio::any_io_executor executor) {
  UpdaterClient client;
  client.config_ = std::make_shared<const UpdaterConfig>(std::move(config));
  try {
    client.http_ = std::make_shared<http::Client>(std::move(executor));
  } catch (const std::exception& error) {
    return std::unexpected(UpdateError::http_config(error.what()));
  }
  return client;
}

namespace release_http {

boost::asio::awaitable<std::expected<http::ResponseStream, UpdateError>> send_get(const UpdaterClient& client,
                                                                                  boost::urls::url_view url) {
  http::Request request;
  request.url = std::string(url.buffer());
  request.connect_timeout = std::chrono::seconds(15);
  request.timeout = std::chrono::seconds(180);
  request.follow_redirects = http::FollowRedirects::No;
  auto response = co_await client.http().stream(std::move(request));
  if (!response) co_return std::unexpected(UpdateError::http_request(std::string(url.buffer()), response.error().message));
  if (response->status() != 200) {
    co_return std::unexpected(UpdateError::http_status(std::string(url.buffer()), static_cast<std::uint16_t>(response->status())));
  }
  co_return std::move(*response);
}

std::optional<std::uint64_t> declared_length(const http::ResponseStream& response) {
  if (response.headers().contains("Transfer-Encoding")) return std::nullopt;
  auto text = response.headers().get("Content-Length");
  if (!text) return std::nullopt;
  std::uint64_t length = 0;
  auto [end, failure] = std::from_chars(text->data(), text->data() + text->size(), length);
  if (failure != std::errc{} || end != text->data() + text->size()) return std::nullopt;
  return length;
}

boost::asio::awaitable<std::expected<std::string, UpdateError>> get_limited(const UpdaterClient& client,
                                                                           boost::urls::url_view url,
                                                                           std::uint64_t limit) {
  auto response = co_await send_get(client, url);
  if (!response) co_return std::unexpected(response.error());
  if (auto length = declared_length(*response); length && *length > limit) {
    co_return std::unexpected(UpdateError::oversized_download(*length, limit));
  }
  std::string body;
  std::uint64_t total = 0;
  for (;;) {
    auto chunk = co_await response->next_chunk();
    if (!chunk) co_return std::unexpected(UpdateError::http_request(std::string(url.buffer()), chunk.error().message));
    if (!*chunk) break;
    const std::uint64_t size = (*chunk)->size();
    total = total > std::numeric_limits<std::uint64_t>::max() - size ? std::numeric_limits<std::uint64_t>::max()
                                                                     : total + size;
    if (total > limit) co_return std::unexpected(UpdateError::oversized_download(total, limit));
    body += **chunk;
  }
  co_return body;
}

}  // namespace release_http
}  // namespace zanvel::updater
