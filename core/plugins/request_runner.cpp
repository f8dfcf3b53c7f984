#include "core/plugins/request_runner.h"

#include <boost/asio/post.hpp>

#include "core/runtime/timer.h"

namespace zanvel::plugins {

zanvel::runtime::OneshotReceiver<Json> RequestRunner::start(RequestWork work) {
  auto [sender, receiver] = zanvel::runtime::oneshot<Json>();
  in_flight_->fetch_add(1);
  auto job = [sender = std::make_shared<zanvel::runtime::OneshotSender<Json>>(std::move(sender)), work = std::move(work),
              in_flight = in_flight_]() mutable {
    Json reply;
    try {
      reply = work();
    } catch (...) {
      reply = error_reply(kReturnedNothing);
    }
    work = nullptr;
    in_flight->fetch_sub(1);
    sender->send(std::move(reply));
  };
  boost::asio::post(pool_, std::move(job));
  return std::move(receiver);
}

Json RequestRunner::run(RequestWork work, std::chrono::milliseconds limit) {
  zanvel::runtime::OneshotReceiver<Json> receiver = start(std::move(work));
  auto reply = receiver.wait_for(limit);
  if (!reply) return error_reply(kTimedOut);
  if (!*reply) return error_reply(kReturnedNothing);
  return std::move(**reply);
}

boost::asio::awaitable<Json> RequestRunner::run_async(RequestWork work, std::chrono::milliseconds limit) {
  auto receiver = std::make_shared<zanvel::runtime::OneshotReceiver<Json>>(start(std::move(work)));
  auto reply = co_await zanvel::runtime::timeout(limit, receiver->receive());
  if (!reply) co_return error_reply(kTimedOut);
  if (!*reply) co_return error_reply(kReturnedNothing);
  co_return std::move(**reply);
}

}  // namespace zanvel::plugins
