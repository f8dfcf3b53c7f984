#include "core/http/client.h"

#include <boost/asio/post.hpp>

#include "core/http/easy_request.h"
#include "core/http/handle_pool.h"
#include "core/http/multi_driver.h"
#include "core/http/transfer.h"
#include "core/http/transfer_handle.h"
#include "core/runtime/unstranded.h"

namespace zanvel::http {

namespace {

// Idle easy handles a client keeps for its next requests.
constexpr std::size_t kIdleHandles = 8;

// Multi handles a client drives side by side: the few requests a caller sends at once each get
// one, so libcurl's work for one does not wait for another's.
constexpr std::size_t kDrivers = 4;

// Each driver's strand is made on the executor under any strand the client was given: made inside
// that strand, the drivers would run one at a time, and only while it runs nothing else.
std::vector<std::shared_ptr<detail::MultiDriver>> make_drivers(const asio::any_io_executor& executor) {
  const asio::any_io_executor under = runtime::unstranded(executor);
  std::vector<std::shared_ptr<detail::MultiDriver>> drivers;
  for (std::size_t i = 0; i < kDrivers; ++i) drivers.push_back(detail::MultiDriver::create(under));
  return drivers;
}

}  // namespace

Client::Client(asio::any_io_executor executor, ClientOptions options)
    : drivers_(make_drivers(executor)),
      handles_(std::make_shared<detail::HandlePool>(kIdleHandles)),
      options_(options) {}

Client::~Client() {
  for (const auto& driver : drivers_) asio::post(driver->strand(), [driver] { driver->stop_all(); });
}

const std::shared_ptr<detail::MultiDriver>& Client::pick_driver() const {
  const std::shared_ptr<detail::MultiDriver>* least = &drivers_.front();
  for (const auto& driver : drivers_) {
    const std::size_t users = driver->users();
    if (users == 0) return driver;
    if (users < (*least)->users()) least = &driver;
  }
  return *least;
}

asio::awaitable<std::expected<Response, HttpError>> Client::send(Request request) const {
  auto easy = detail::EasyRequest::create_pooled(handles_, std::move(request));
  if (!easy) co_return std::unexpected(easy.error());
  detail::TransferHandle transfer(pick_driver(), std::make_shared<detail::Transfer>(std::move(*easy), detail::TransferMode::Collect,
                                                                              options_.stream_buffer_bytes));
  co_return co_await transfer.wait_response();
}

asio::awaitable<std::expected<ResponseStream, HttpError>> Client::stream(Request request) const {
  auto easy = detail::EasyRequest::create_pooled(handles_, std::move(request));
  if (!easy) co_return std::unexpected(easy.error());
  detail::TransferHandle transfer(pick_driver(), std::make_shared<detail::Transfer>(std::move(*easy), detail::TransferMode::Stream,
                                                                              options_.stream_buffer_bytes));
  auto headers = co_await transfer.wait_headers();
  if (!headers) co_return std::unexpected(headers.error());
  co_return ResponseStream(std::move(transfer));
}

}  // namespace zanvel::http
