#include "core/calendar/redirect.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/net/http_server.h"
#include "core/net/replies.h"

namespace zanvel::calendar::oauth {

namespace asio = boost::asio;
using Outcome = std::optional<std::string>;
using OutcomeChannel = asio::experimental::concurrent_channel<void(boost::system::error_code, Outcome)>;

struct RedirectListener::Shared {
  Shared(asio::any_io_executor executor, std::string state) : expected_state(std::move(state)), outcome(executor, 1) {}
  const std::string expected_state;
  OutcomeChannel outcome;
};

namespace {

net::Handler redirect_handler(std::shared_ptr<RedirectListener::Shared> shared) {
  return [shared](const net::Request& request, net::ResponseWriter& writer) -> asio::awaitable<void> {
    const RedirectVerdict verdict = judge_redirect(request, shared->expected_state);
    const std::string_view page = verdict.code ? kConnectedPage : kUnfinishedPage;
    (void)co_await writer.send(net::text_response(200, std::string(page)));
    if (verdict.code || verdict.refused) (void)shared->outcome.try_send(boost::system::error_code{}, verdict.code);
  };
}

}  // namespace

RedirectVerdict judge_redirect(const net::Request& request, std::string_view expected_state) {
  RedirectVerdict verdict;
  const auto state = request.query_value("state");
  // Any local program can reach the port: only a request with the sign-in's own state counts.
  if (!state || *state != expected_state) return verdict;
  verdict.refused = request.query_value("error").has_value();
  verdict.code = request.query_value("code");
  return verdict;
}

RedirectListener::RedirectListener(std::unique_ptr<net::HttpServer> server, std::shared_ptr<Shared> shared)
    : server_(std::move(server)), shared_(std::move(shared)) {}

RedirectListener::~RedirectListener() { stop(); }

std::expected<std::unique_ptr<RedirectListener>, net::NetError> RedirectListener::start(asio::any_io_executor executor,
                                                                                       std::string expected_state) {
  auto shared = std::make_shared<Shared>(executor, std::move(expected_state));
  net::ServerOptions options;
  options.max_header_bytes = 8192;
  options.max_body_bytes = 8192;
  options.read_timeout = kRedirectReadLimit;
  auto server = net::HttpServer::start(executor, redirect_handler(shared), options);
  if (!server) return std::unexpected(server.error());
  return std::unique_ptr<RedirectListener>(new RedirectListener(std::move(*server), std::move(shared)));
}

std::uint16_t RedirectListener::port() const { return server_->port(); }

void RedirectListener::stop() {
  if (server_) server_->stop();
}

asio::awaitable<std::optional<std::string>> RedirectListener::wait(std::chrono::milliseconds wait) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer deadline(co_await asio::this_coro::executor, wait);
  auto first = co_await (shared_->outcome.async_receive(asio::as_tuple(asio::use_awaitable)) ||
                         deadline.async_wait(asio::as_tuple(asio::use_awaitable)));
  stop();
  if (first.index() != 0) co_return std::nullopt;
  auto [error, code] = std::get<0>(std::move(first));
  if (error) co_return std::nullopt;
  co_return code;
}

}  // namespace zanvel::calendar::oauth
