#include "core/proactive/driver.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/proactive/scheduler.h"
#include "core/runtime/runtime.h"
#include "core/util/wall_clock.h"

namespace zanvel::proactive::scheduler {
namespace {

namespace asio = boost::asio;

asio::awaitable<void> tick_forever(std::shared_ptr<ProactiveStore> store, std::chrono::milliseconds period) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    co_await tick(store, std::max(0.0, util::unix_now()));
    timer.expires_after(period);
    auto [stopped] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    if (stopped) co_return;
  }
}

}  // namespace

void start_ticks(runtime::Runtime& runtime, std::shared_ptr<ProactiveStore> store, std::chrono::milliseconds period) {
  asio::co_spawn(runtime.executor(), tick_forever(std::move(store), period), asio::detached);
}

}  // namespace zanvel::proactive::scheduler
