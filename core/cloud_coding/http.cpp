#include "core/cloud_coding/http.h"

#include <algorithm>
#include <array>
#include <optional>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>

#include "core/cloud_coding/request.h"
#include "core/cloud_coding/wire.h"
#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/log/log.h"
#include "core/net/accept_failure.h"
#include "core/runtime/timer.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::cloud_coding::http {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Slots = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

constexpr auto kDescriptorPause = std::chrono::milliseconds(100);

// What the socket takes at once, without waiting: the count written (0 when it would block), or
// none on a failure. The socket stays in non-blocking mode, as its asynchronous operations expect.
std::optional<std::size_t> write_ready(tcp::socket& socket, const std::array<asio::const_buffer, 2>& buffers) {
  boost::system::error_code error;
  socket.non_blocking(true, error);
  if (error) return 0;
  const std::size_t written = socket.write_some(buffers, error);
  if (error == asio::error::would_block || error == asio::error::try_again) return 0;
  if (error) return std::nullopt;
  return written;
}

// The head and its body in one write. What the socket takes at once goes without a wait, so a
// relayed event costs no trip through the runtime's queue while the peer keeps up; only the rest
// is awaited.
asio::awaitable<bool> send(tcp::socket& socket, std::string_view head, std::string_view body) {
  const auto at_once = write_ready(socket, {asio::buffer(head), asio::buffer(body)});
  if (!at_once) co_return false;
  const std::size_t from_head = std::min(*at_once, head.size());
  head.remove_prefix(from_head);
  body.remove_prefix(*at_once - from_head);
  if (head.empty() && body.empty()) co_return true;
  const std::array<asio::const_buffer, 2> rest{asio::buffer(head), asio::buffer(body)};
  auto [error, written] = co_await asio::async_write(socket, rest, asio::as_tuple(asio::use_awaitable));
  (void)written;
  co_return !error;
}

asio::awaitable<bool> send(tcp::socket& socket, std::string_view bytes) { co_return co_await send(socket, bytes, {}); }

void close(tcp::socket& socket) {
  boost::system::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.close(ignored);
}

// The key of the request: the header when present (even empty), else the query pair "key".
std::optional<std::string> given_key(const Request& request) {
  if (auto header = request.header("x-goog-api-key")) return std::string(*header);
  if (request.query) return wire::query_value(*request.query, "key");
  return std::nullopt;
}

std::string forward_document(nlohmann::json body, const wire::Route& route) {
  nlohmann::json document = nlohmann::json::object();
  document["body"] = std::move(body);
  document["model"] = route.model;
  document["pot"] = "coding";
  document["stream"] = route.stream;
  return json::write_compact(document);
}

asio::awaitable<void> answer_once(tcp::socket& socket, provider::AccountService& account, std::string document) {
  auto reply = co_await account.connect_gateway_core(kGatewayTimeout, "generate", std::move(document));
  if (!reply) {
    co_await write_account_error(socket, reply.error());
    co_return;
  }
  co_await send(socket, wire::write_head(200, "application/json", reply->size()), *reply);
}

// Passes every complete event on as soon as it is there; the rest when the body ends. The head
// goes out with the first events when they are already in, else alone at once.
asio::awaitable<void> relay(tcp::socket& socket, ::zanvel::http::ResponseStream& stream, std::string head) {
  if (stream.buffered_bytes() == 0) {
    const bool sent = co_await send(socket, head);
    if (!sent) co_return;
    head.clear();
  }
  std::string pending;
  while (true) {
    auto chunk = co_await stream.next_bytes();
    if (!chunk || !*chunk) break;
    const std::size_t from = pending.size();
    pending += **chunk;
    const std::size_t complete = wire::complete_events(pending, from);
    if (complete == 0 && head.empty()) continue;
    const bool sent = co_await send(socket, head, std::string_view(pending).substr(0, complete));
    if (!sent) co_return;
    head.clear();
    pending.erase(0, complete);
  }
  if (!head.empty() || !pending.empty()) co_await send(socket, head, pending);
}

asio::awaitable<void> answer_stream(tcp::socket& socket, provider::AccountService& account, std::string document) {
  auto stream = co_await account.connect_sealed_gateway("generate", std::move(document), kGatewayTimeout);
  if (!stream) {
    co_await write_account_error(socket, stream.error());
    co_return;
  }
  co_await relay(socket, *stream, wire::write_head(200, "text/event-stream", std::nullopt));
}

asio::awaitable<void> answer(tcp::socket& socket, const EndpointContext& context, const Request& request) {
  const auto route = wire::parse_route(request.method, request.path);
  if (!route) co_return co_await write_error(socket, 404, "Not found");
  const auto key = given_key(request);
  if (!key || !wire::keys_equal(*key, *context.key)) co_return co_await write_error(socket, 401, "Wrong or missing key");
  if (!wire::is_offered_model(route->model)) {
    co_return co_await write_error(socket, 404, route->model + " is not on Zanvel Cloud for coding");
  }
  auto body = json::parse_sorted(request.body, {.duplicates = json::DuplicateKeys::KeepLast});
  if (!body || !body->is_object()) co_return co_await write_error(socket, 400, "Expected a JSON body");
  std::string document = forward_document(std::move(*body), *route);
  if (route->stream) {
    co_await answer_stream(socket, *context.account, std::move(document));
  } else {
    co_await answer_once(socket, *context.account, std::move(document));
  }
}

using net::AcceptFailure;

struct Accepted {
  boost::system::error_code error;
  std::optional<tcp::socket> socket;
};

// Waits for a free connection slot, then for the next connection.
asio::awaitable<Accepted> next_connection(tcp::acceptor& listener, Slots& slots) {
  auto [full] = co_await slots.async_send(boost::system::error_code{}, asio::as_tuple(asio::use_awaitable));
  if (full) co_return Accepted{full, std::nullopt};
  auto [error, socket] = co_await listener.async_accept(asio::make_strand(listener.get_executor()),
                                                        asio::as_tuple(asio::use_awaitable));
  if (error) {
    slots.try_receive([](boost::system::error_code) {});
    co_return Accepted{error, std::nullopt};
  }
  co_return Accepted{{}, std::move(socket)};
}

asio::awaitable<void> connection_task(tcp::socket socket, EndpointContext context, std::chrono::milliseconds idle,
                                      std::shared_ptr<Slots> slots) {
  co_await handle_connection(std::move(socket), std::move(context), idle);
  slots->try_receive([](boost::system::error_code) {});
}

}  // namespace

asio::awaitable<void> write_error(tcp::socket& socket, unsigned status, std::string_view message) {
  const std::string document = wire::error_document(status, message);
  co_await send(socket, wire::write_head(status, "application/json", document.size()), document);
}

asio::awaitable<void> write_account_error(tcp::socket& socket, const provider::AccountError& error) {
  co_await write_error(socket, error.status.value_or(502), error.message);
}

asio::awaitable<void> handle_connection(tcp::socket socket, EndpointContext context, std::chrono::milliseconds idle) {
  // Each relayed event goes out at once rather than waiting for the peer's acknowledgement.
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  auto request = co_await read_request(socket, idle);
  if (request) co_await answer(socket, context, *request);
  close(socket);
}

namespace {

// The listening socket and its connection slots, shared by the accept loop and the stop watcher,
// which both run on one strand.
struct Listening {
  Listening(tcp::acceptor socket, std::size_t max_connections)
      : listener(std::move(socket)), slots(listener.get_executor(), max_connections) {}
  tcp::acceptor listener;
  Slots slots;
  bool stopped = false;
};

// Waits for the stop (or its sender's end), then ends the accept loop's wait, whichever it is.
asio::awaitable<void> close_on_stop(std::shared_ptr<Listening> listening, runtime::OneshotReceiver<bool> stop) {
  auto fired = co_await stop.receive();
  (void)fired;
  listening->stopped = true;
  boost::system::error_code ignored;
  listening->listener.close(ignored);
  listening->slots.cancel();
}

asio::awaitable<void> accept_loop(std::shared_ptr<Listening> listening, EndpointContext context, EndpointLimits limits) {
  auto slots = std::shared_ptr<Slots>(listening, &listening->slots);
  while (!listening->stopped) {
    Accepted accepted = co_await next_connection(listening->listener, *slots);
    if (listening->stopped) break;
    if (accepted.error) {
      const AcceptFailure failure = net::classify_accept_failure(accepted.error, "cloud coding: ");
      if (failure == AcceptFailure::End) break;
      if (failure == AcceptFailure::RetryLater) co_await runtime::sleep_for(kDescriptorPause);
      continue;
    }
    tcp::socket socket = std::move(*accepted.socket);
    const auto executor = socket.get_executor();
    asio::co_spawn(executor, connection_task(std::move(socket), context, limits.idle, slots), asio::detached);
  }
  boost::system::error_code ignored;
  listening->listener.close(ignored);
}

}  // namespace

// The stop closes the listener from its own task rather than racing every accept against it:
// an accepted connection then goes to its handler at once.
asio::awaitable<void> serve(tcp::acceptor listener, runtime::OneshotReceiver<bool> stop, EndpointContext context,
                            EndpointLimits limits) {
  auto strand = asio::make_strand(listener.get_executor());
  auto listening = std::make_shared<Listening>(std::move(listener), limits.max_connections);
  asio::co_spawn(strand, close_on_stop(listening, std::move(stop)), asio::detached);
  co_await asio::co_spawn(strand, accept_loop(listening, std::move(context), limits), asio::use_awaitable);
}

}  // namespace zanvel::cloud_coding::http
