#include "core/calendar/selftest_browser.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/url/encoding_opts.hpp>
#include <boost/url/parse.hpp>

namespace zanvel::calendar::mock {
namespace {

namespace asio = boost::asio;

std::optional<std::string> first_param(const boost::urls::url_view& url, std::string_view name) {
  const boost::urls::encoding_opts plus_as_space(true);
  for (const auto& param : url.params(plus_as_space)) {
    if (param.key == name) return std::string(param.value);
  }
  return std::nullopt;
}

}  // namespace

std::expected<int, std::string> RedirectBrowser::open(const std::string& link) {
  const auto url = boost::urls::parse_uri(link);
  if (!url) return 0;
  auto redirect = first_param(*url, "redirect_uri");
  auto state = first_param(*url, "state");
  if (redirect && state) asio::co_spawn(executor_, answer_redirect(std::move(*redirect), std::move(*state)), asio::detached);
  return 0;
}

asio::awaitable<void> answer_redirect(std::string redirect_uri, std::string state) {
  const auto url = boost::urls::parse_uri(redirect_uri);
  if (!url || !url->has_port() || url->port_number() == 0) co_return;
  if (url->port_number() == (url->scheme() == "https" ? 443 : 80)) co_return;
  const auto executor = co_await asio::this_coro::executor;
  asio::ip::tcp::socket socket(executor);
  const asio::ip::tcp::endpoint target(asio::ip::address_v4::loopback(), url->port_number());
  auto [connect_error] = co_await socket.async_connect(target, asio::as_tuple(asio::use_awaitable));
  if (connect_error) co_return;
  const std::string request = "GET /?code=" + std::string(kFakeCode) + "&state=" + state +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  auto [write_error, written] = co_await asio::async_write(socket, asio::buffer(request), asio::as_tuple(asio::use_awaitable));
  if (write_error) co_return;
  asio::streambuf reply;
  (void)co_await asio::async_read(socket, reply, asio::as_tuple(asio::use_awaitable));
}

}  // namespace zanvel::calendar::mock
