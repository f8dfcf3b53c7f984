#include "core/talk/selftest_worker.h"

#include <cstdio>
#include <exception>

namespace zanvel::talk::selftest {
namespace {

boost::asio::awaitable<std::expected<void, TalkSelftestError>> on_worker(runtime::Runtime& runtime, Scenario scenario) {
  try {
    co_return co_await runtime.spawn_blocking(std::move(scenario));
  } catch (const std::exception& error) {
    co_return std::unexpected(TalkSelftestError::worker(error.what()));
  } catch (...) {
    co_return std::unexpected(TalkSelftestError::worker("the task ended by an unknown exception"));
  }
}

}  // namespace

boost::asio::awaitable<bool> run_scenario(runtime::Runtime& runtime, Scenario scenario) {
  const auto result = co_await on_worker(runtime, std::move(scenario));
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().message().c_str());
    co_return false;
  }
  co_return true;
}

}  // namespace zanvel::talk::selftest
