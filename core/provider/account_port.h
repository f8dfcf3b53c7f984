// What the model providers need of the account service: its error, its state and the two calls
// that carry a model request to the product's gateway. The account module implements this port;
// tests use small doubles. Implementations must be safe to call from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/http/response_stream.h"
#include "core/provider/account_error.h"
#include "core/provider/account_state.h"

namespace zanvel::provider {

class AccountService {
 public:
  virtual ~AccountService() = default;

  virtual AccountState state() const = 0;

  // POSTs `body` to the gateway operation `operation` and gives the whole reply body. Every
  // failure on the way (address, token, transport, a status outside 200-299) is an AccountError.
  virtual boost::asio::awaitable<std::expected<std::string, AccountError>> connect_gateway_core(
      std::chrono::milliseconds timeout, std::string operation, std::string body) = 0;

  // The same exchange, answered as a stream whose status already passed.
  virtual boost::asio::awaitable<std::expected<::zanvel::http::ResponseStream, AccountError>>
  connect_sealed_gateway(std::string operation, std::string body,
                         std::chrono::milliseconds timeout) = 0;
};

}  // namespace zanvel::provider
