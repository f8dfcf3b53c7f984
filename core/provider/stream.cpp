#include "core/provider/stream.h"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace zanvel::provider::http {
namespace {

// Ready events taken in a row before the reader lets other tasks run.
constexpr std::size_t kBudget = 64;

}  // namespace

std::pair<EventSender, EventReceiver> event_channel(std::size_t capacity) {
  return runtime::channel<StreamEvent>(capacity);
}

boost::asio::awaitable<std::optional<StreamEvent>> next_event(GenerationStream& stream) {
  if (auto ready = stream.events_.try_recv()) {
    if (++stream.ready_in_a_row_ >= kBudget) {
      stream.ready_in_a_row_ = 0;
      co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
    }
    co_return ready;
  }
  stream.ready_in_a_row_ = 0;
  co_return co_await stream.events_.recv();
}

GenerationStream failed_stream(ProviderError error) {
  auto [sender, receiver] = event_channel(1);
  sender.try_send(StreamEvent(std::move(error)));
  return GenerationStream(std::move(receiver));
}

boost::asio::awaitable<bool> send_event(const EventSender& sender, StreamEvent event) {
  auto sent = co_await sender.send(std::move(event));
  co_return sent.has_value();
}

}  // namespace zanvel::provider::http
