#include "core/writer/selftest_live.h"

#include <algorithm>
#include <iostream>

#include "core/account/open_account.h"
#include "core/provider/load.h"
#include "core/provider/selftest/fixture_provider.h"
#include "core/runtime/runtime.h"
#include "core/runtime/timer.h"
#include "core/util/text.h"
#include "core/writer/execute.h"
#include "core/writer/selftest_mock.h"
#include "core/writer/vertex_model.h"

namespace zanvel::writer::selftest_live {
namespace {

constexpr std::chrono::seconds kLiveLimit{30};

// The provider of the home folder when it is ready to write, else none.
std::shared_ptr<provider::Provider> ready_provider(const ::zanvel::selftest::SelftestContext& context) {
  auto executor = context.runtime->executor();
  auto account = account::open_account(context.home, context.settings, executor, account::TestMode::On);
  auto store = provider::settings::load(context.home, {.executor = executor, .account = account ? *account : nullptr});
  if (!store || !(*store)->readiness().is_ready) return nullptr;
  return *store;
}


boost::asio::awaitable<bool> write_once(std::shared_ptr<WriterModel> model,
                                        const ::zanvel::selftest::SelftestContext& context,
                                        std::shared_ptr<chat::MemoryStore> memory, WriterFixture& fixture) {
  auto field = fixture.focus(std::string(kLiveDraft), kLiveDraft.size(), 0);
  if (!field) co_return false;
  auto service = std::make_shared<WriterService>(WriterPorts{fixture.port(), std::move(model), std::move(memory),
                                                             context.settings, std::make_shared<NullWindowContext>(),
                                                             std::make_shared<NullDictationTranscriber>()});
  auto job = execute::run(*field, {}, std::nullopt, false, service);
  const runtime::Clock::duration limit = kLiveLimit;
  auto result = co_await runtime::timeout(limit, std::move(job));
  if (!result) {
    std::cerr << "writer live timed out after 30s\n";
    co_return false;
  }
  if (!*result || !std::holds_alternative<Applied>(**result)) {
    std::cerr << "writer live failed: "
              << (*result ? "Ok(" + outcome_debug(**result) + ")" : "Err(" + result->error().debug() + ")") << '\n';
    co_return false;
  }
  const std::string text = fixture.text();
  std::cout << "writer live: " << text << std::endl;
  co_return !util::trim_whitespace(text).empty() && text != kLiveDraft;
}

}  // namespace

boost::asio::awaitable<bool> run(const ::zanvel::selftest::SelftestContext& context,
                                 std::shared_ptr<chat::MemoryStore> memory, std::shared_ptr<WriterFixture> fixture) {
  const bool live_only = std::ranges::find(context.args, "--live") != context.args.end();
  if (auto ready = ready_provider(context)) {
    std::shared_ptr<WriterModel> model = ports::build_vertex_model(std::move(ready), context.home, memory);
    co_return co_await write_once(std::move(model), context, std::move(memory), *fixture);
  }
  if (live_only) {
    std::cerr << "writer live: Zanvel Cloud account or API key not ready in ZANVEL_HOME\n";
    co_return false;
  }
  auto server = selftest_mock::start(context.runtime->executor());
  if (!server) co_return false;
  auto store = provider::selftest::fixture_provider(
      context.home, context.runtime->executor(),
      {std::string(kFixtureProviderFile), server->base_url(), "mock-probe-token-zq", "writer-selftest", "writer-selftest"});
  if (!store) co_return false;
  std::shared_ptr<WriterModel> model = ports::build_vertex_model(std::move(*store), context.home, memory);
  const bool written = co_await write_once(std::move(model), context, std::move(memory), *fixture);
  server->stop();
  co_return written;
}

}  // namespace zanvel::writer::selftest_live
