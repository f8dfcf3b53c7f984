#include "core/voice/mock/live_selftest.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/account/open_account.h"
#include "core/home/home.h"
#include "core/log/log.h"
#include "core/runtime/channel.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task.h"
#include "core/runtime/timer.h"
#include "core/settings/settings_store.h"
#include "core/util/scratch_folder.h"
#include "core/voice/mock/live_mock.h"
#include "core/voice/mock/mock_turn.h"
#include "core/voice/service_account.h"
#include "core/voice/session.h"

namespace zanvel::voice::mock {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Outcome = std::expected<void, LiveMockError>;

constexpr auto kDeadline = std::chrono::seconds(8);

LiveSessionConfig selftest_config() {
  return {.instructions = "fixture instruction",
          .tools = selftest_tool_declarations(),
          .voice = "Aoede",
          .language = "en",
          .holds_turns = true};
}

asio::awaitable<void> report(asio::awaitable<Outcome> work, runtime::Sender<Outcome> results) {
  Outcome outcome = co_await std::move(work);
  co_await results.send(std::move(outcome));
}

asio::awaitable<Outcome> serve(std::shared_ptr<tcp::acceptor> listener) { co_return co_await serve_live_mock(*listener); }

asio::awaitable<Outcome> turn(std::shared_ptr<LiveSessionHandle> session) {
  co_return co_await mock_turn::run_turn(*session);
}

// The first failure of either side, or success once both succeeded.
asio::awaitable<Outcome> join_both(runtime::Receiver<Outcome>& results) {
  for (int finished = 0; finished < 2; ++finished) {
    auto outcome = co_await results.recv();
    if (!outcome) {
      co_return std::unexpected(LiveMockError::unexpected("mock deadline expired"));
    }
    if (!*outcome) {
      co_return std::move(*outcome);
    }
  }
  co_return Outcome{};
}

// The account as the desktop opens it, in test mode: the test identity is its bearer.
std::expected<std::shared_ptr<LiveAccount>, LiveMockError> live_account(const std::filesystem::path& home,
                                                                        std::shared_ptr<settings::SettingsStore> settings,
                                                                        asio::any_io_executor executor) {
  auto service = account::open_account(home, std::move(settings), executor, account::TestMode::On);
  if (!service) {
    return std::unexpected(LiveMockError::account());
  }
  auto account = ServiceAccount::create(std::move(*service));
  if (!account) {
    return std::unexpected(LiveMockError::account());
  }
  return std::move(*account);
}

}  // namespace

asio::awaitable<Outcome> run_mock_exchange(std::filesystem::path home, asio::any_io_executor executor) {
  auto bound = bind_loopback_listener(executor);
  if (!bound) {
    co_return std::unexpected(LiveMockError::io(bound.error().message()));
  }
  std::shared_ptr<tcp::acceptor> listener = std::move(*bound);
  const std::string context_url = "http://127.0.0.1:" + std::to_string(listener->local_endpoint().port());

  auto settings = settings::SettingsStore::open(
      home, {{"contextURL", context_url}, {"contextTestIdentity", std::string(LIVE_TEST_IDENTITY)}});
  if (!settings || !settings::set_trimmed(**settings, "gatewayURL", context_url)) {
    co_return std::unexpected(LiveMockError::settings());
  }
  auto account = live_account(home, *settings, executor);
  if (!account) {
    co_return std::unexpected(account.error());
  }
  LiveSessionFactory factory(*account, nullptr, executor);
  std::shared_ptr<LiveSessionHandle> session = factory.open(selftest_config());

  auto [results_tx, results] = runtime::channel<Outcome>(2);
  runtime::AbortOnDrop<void> server(runtime::spawn(executor, report(serve(listener), results_tx)));
  runtime::AbortOnDrop<void> client(runtime::spawn(executor, report(turn(session), results_tx)));
  auto joined = co_await runtime::timeout(kDeadline, join_both(results));
  if (!joined) {
    co_return std::unexpected(LiveMockError::unexpected("mock deadline expired"));
  }
  co_return std::move(*joined);
}

asio::awaitable<bool> run_live_selftest(selftest::SelftestContext context) {
  Outcome outcome;
  {
    auto scratch = util::ScratchFolder::create(context.home, ".tmp");
    if (!scratch) {
      outcome = std::unexpected(LiveMockError::io());
    } else if (auto home = home::make_home_dir(scratch->path(), std::nullopt); !home) {
      outcome = std::unexpected(LiveMockError::settings());
    } else {
      asio::any_io_executor executor = context.runtime ? context.runtime->executor() : co_await asio::this_coro::executor;
      outcome = co_await run_mock_exchange(*home, executor);
    }
  }
  if (!outcome) {
    log::write_line("live selftest: " + outcome.error().message());
    co_return false;
  }
  co_return true;
}

}  // namespace zanvel::voice::mock
