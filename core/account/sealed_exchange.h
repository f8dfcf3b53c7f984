// The exchange every credentialed own-cloud request ends in: the credential guard, the request
// with the bearer over the sealed client, the reply's status judged. Requests hold no account
// lock; safe to run from any thread.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/url/url.hpp>

#include "core/account/account_error.h"
#include "core/cloud/sealed_client.h"
#include "core/http/response_stream.h"
#include "core/settings/settings_store.h"

namespace zanvel::account {

namespace asio = boost::asio;

// What a caller asks of a service: the route below "v1/", the method, an optional JSON body.
struct ServiceRequest {
  std::string route;
  std::string method = "POST";
  std::optional<std::string> body;
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
};

// A request with its joined address, the service's label and the ID token.
struct Exchange {
  ServiceRequest request;
  boost::urls::url address;
  std::string label;
  std::string bearer;
};

namespace exchange {

// Guard, send, status; the reply body on 200-299.
asio::awaitable<std::expected<std::string, AccountError>> sealed_request(const cloud::SealedClient& client,
                                                                        const settings::SettingsStore& settings,
                                                                        std::span<const std::string> attested_bases,
                                                                        Exchange exchange);

// Sends and returns the open reply; a transport failure is OutdatedForCloud when the host needs
// an update, else Transport. The body moves out of `exchange` into the request.
asio::awaitable<std::expected<http::ResponseStream, AccountError>> build_request(const cloud::SealedClient& client,
                                                                                Exchange& exchange);

// The whole remaining body.
asio::awaitable<std::expected<std::string, AccountError>> read_reply(http::ResponseStream& reply, std::string_view label);

// Nothing on 200-299; else ServiceError with the service's {"error":{"message"}} or
// "<label> request failed (<status>)".
std::expected<void, AccountError> check_status(long status, std::string_view body, std::string_view label);

}  // namespace exchange

// check_status's error for a status outside 200-299.
AccountError service_error(std::string_view label, long status, std::string_view body);

}  // namespace zanvel::account
