#include "core/http/client.h"

#include <boost/asio/post.hpp>

#include "core/http/easy_request.h"
#include "core/http/handle_pool.h"
#include "core/http/multi_driver.h"
#include "core/http/transfer.h"
#include "core/http/transfer_handle.h"

namespace zanvel::http {

namespace {

// Idle easy handles a client keeps for its next requests.
constexpr std::size_t kIdleHandles = 8;

}  // namespace

Client::Client(asio::any_io_executor executor, ClientOptions options)
    : driver_(detail::MultiDriver::create(std::move(executor))),
      handles_(std::make_shared<detail::HandlePool>(kIdleHandles)),
      options_(options) {}

Client::~Client() {
  asio::post(driver_->strand(), [driver = driver_] { driver->stop_all(); });
}

asio::awaitable<std::expected<Response, HttpError>> Client::send(Request request) const {
  auto easy = detail::EasyRequest::create_pooled(handles_, std::move(request));
  if (!easy) co_return std::unexpected(easy.error());
  detail::TransferHandle transfer(driver_, std::make_shared<detail::Transfer>(std::move(*easy), detail::TransferMode::Collect,
                                                                              options_.stream_buffer_bytes));
  co_return co_await transfer.wait_response();
}

asio::awaitable<std::expected<ResponseStream, HttpError>> Client::stream(Request request) const {
  auto easy = detail::EasyRequest::create_pooled(handles_, std::move(request));
  if (!easy) co_return std::unexpected(easy.error());
  detail::TransferHandle transfer(driver_, std::make_shared<detail::Transfer>(std::move(*easy), detail::TransferMode::Stream,
                                                                              options_.stream_buffer_bytes));
  auto headers = co_await transfer.wait_headers();
  if (!headers) co_return std::unexpected(headers.error());
  co_return ResponseStream(std::move(transfer));
}

}  // namespace zanvel::http
