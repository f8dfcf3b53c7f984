#include "core/proactive/driver.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/proactive/scheduler.h"
#include "core/proactive/wall_alarm.h"
#include "core/runtime/runtime.h"
#include "core/runtime/select.h"
#include "core/util/wall_clock.h"

namespace zanvel::proactive::scheduler {
namespace {

namespace asio = boost::asio;

asio::awaitable<void> tick_on_change(std::shared_ptr<ProactiveStore> store) {
  WallAlarm alarm(co_await asio::this_coro::executor);
  for (;;) {
    // Taken before the tick, so that a save during it is not missed.
    auto saved = store->saved().notified();
    const double now = std::max(0.0, util::unix_now());
    co_await tick(store, now);
    const auto wake = next_wake(*store, std::max(0.0, util::unix_now()));
    if (!wake) {
      co_await std::move(saved);
      continue;
    }
    co_await runtime::select(std::move(saved), alarm.wait_until(*wake));
  }
}

}  // namespace

void start_ticks(runtime::Runtime& runtime, std::shared_ptr<ProactiveStore> store) {
  asio::co_spawn(runtime.executor(), tick_on_change(std::move(store)), asio::detached);
}

}  // namespace zanvel::proactive::scheduler
