// Suite entries: what they keep and lend, what they drop, and that the verdict passes through.
#include "core/selftest/suite_entry.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "core/runtime/task.h"
#include "core/runtime/testing.h"
#include "core/selftest/runner.h"
#include "core/settings/settings_store.h"
#include "core/util/test_scratch.h"

namespace zanvel::selftest {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// Lets other work run before the suite goes on, so that a home lent from a frame that is
// already gone would be read after its release.
asio::awaitable<void> yield_once() {
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
}

// What a suite saw while it ran.
struct Seen {
  std::optional<fs::path> home;
  settings::SettingsStore* store = nullptr;
  bool dropped_store_released = false;  // the store the entry does not keep was gone
  bool kept_store_alive = false;        // the store the entry keeps was still there
};

class SuiteEntryTest : public runtime::testing::RuntimeFixture {
 protected:
  std::shared_ptr<settings::SettingsStore> open_store(std::vector<std::string> args = {}) {
    auto overrides = settings::parse_setting_overrides(args, settings::OverrideScope::Selftest);
    auto store = settings::SettingsStore::open(scratch_.path(), std::move(overrides));
    EXPECT_TRUE(store.has_value());
    return store ? *store : nullptr;
  }

  SelftestContext context(std::shared_ptr<settings::SettingsStore> store) {
    return {scratch_ / "home", {"-voice", "Puck", "--live", "extra"}, std::move(store), runtime_.get()};
  }

  // Runs the entry on the runtime with standard output and error captured.
  std::optional<bool> run_quietly(const SelftestEntry& entry, SelftestContext context, std::string& printed) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    auto verdict = runtime::testing::run_bounded(*runtime_, entry(std::move(context)));
    printed = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    if (!verdict) {
      ADD_FAILURE() << verdict.error();
      return std::nullopt;
    }
    return *verdict;
  }

  util::testing::ScratchDir scratch_;
};

TEST_F(SuiteEntryTest, HomeSuiteLendsTheHomeDropsTheRestAndPassesTheVerdictOn) {
  for (bool verdict : {true, false}) {
    SCOPED_TRACE(verdict);
    auto seen = std::make_shared<Seen>();
    auto store = open_store();
    std::weak_ptr<settings::SettingsStore> watched = store;
    auto suite = [seen, verdict, watched](const fs::path& home) -> asio::awaitable<bool> {
      co_await yield_once();
      seen->home = home;
      seen->dropped_store_released = watched.expired();
      co_return verdict;
    };
    SelftestEntry entry = home_suite(suite);
    std::string printed;
    EXPECT_EQ(run_quietly(entry, context(std::move(store)), printed), verdict);
    EXPECT_EQ(seen->home, scratch_ / "home");
    EXPECT_TRUE(seen->dropped_store_released);
    EXPECT_EQ(printed, "");
  }
}

TEST_F(SuiteEntryTest, HomeSettingsSuiteLendsBothUntilTheSuiteEnds) {
  for (bool verdict : {true, false}) {
    SCOPED_TRACE(verdict);
    auto seen = std::make_shared<Seen>();
    auto store = open_store();
    settings::SettingsStore* given = store.get();
    std::weak_ptr<settings::SettingsStore> watched = store;
    auto suite = [seen, verdict, watched](const fs::path& home,
                                          const std::shared_ptr<settings::SettingsStore>& settings)
        -> asio::awaitable<bool> {
      co_await yield_once();
      seen->home = home;
      seen->store = settings.get();
      seen->kept_store_alive = !watched.expired();
      co_return verdict;
    };
    SelftestEntry entry = home_settings_suite(suite);
    std::string printed;
    EXPECT_EQ(run_quietly(entry, context(std::move(store)), printed), verdict);
    EXPECT_EQ(seen->home, scratch_ / "home");
    EXPECT_EQ(seen->store, given);
    EXPECT_TRUE(seen->kept_store_alive);
    EXPECT_TRUE(watched.expired()) << "the entry still holds the store after the suite ended";
    EXPECT_EQ(printed, "");
  }
}

TEST_F(SuiteEntryTest, AbortedEntryEndsTheSuiteBeforeReleasingWhatItLent) {
  auto store = open_store();
  std::weak_ptr<settings::SettingsStore> watched = store;
  auto suite_started = std::make_shared<std::atomic<bool>>(false);
  // 0 while the suite runs; when its frame goes, 1 if the lent store was still there, else 2.
  auto store_at_suite_end = std::make_shared<std::atomic<int>>(0);
  struct EndWitness {
    std::weak_ptr<settings::SettingsStore> watched;
    std::shared_ptr<std::atomic<int>> state;
    ~EndWitness() { state->store(watched.expired() ? 2 : 1); }
  };
  auto suite = [=](const fs::path&, const std::shared_ptr<settings::SettingsStore>&) -> asio::awaitable<bool> {
    EndWitness witness{watched, store_at_suite_end};
    asio::steady_timer never(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    suite_started->store(true);
    co_await never.async_wait(asio::use_awaitable);
    co_return true;
  };
  SelftestEntry entry = home_settings_suite(suite);
  auto task = runtime::spawn(runtime_->executor(), entry(context(std::move(store))));
  ASSERT_TRUE(runtime::testing::eventually([&] { return suite_started->load(); }));
  EXPECT_FALSE(watched.expired());
  task.abort();
  ASSERT_TRUE(runtime::testing::eventually([&] { return watched.expired(); }));
  EXPECT_EQ(store_at_suite_end->load(), 1);
}

TEST_F(SuiteEntryTest, SettingOverridesReachTheSuiteOnlyThroughTheRunnersStore) {
  ::setenv("ZANVEL_HOME", scratch_.path().c_str(), 1);
  std::optional<std::string> voice;
  std::optional<fs::path> home;
  SelftestRegistry registry;
  registry["with-settings"] = home_settings_suite(
      [&](const fs::path& given, const std::shared_ptr<settings::SettingsStore>& settings) -> asio::awaitable<bool> {
        co_await yield_once();
        home = given;
        voice = settings->get_string("voice");
        co_return true;
      });
  registry["home-only"] = home_suite([](const fs::path&) -> asio::awaitable<bool> { co_return false; });

  ::testing::internal::CaptureStdout();
  int passed = runtime_->block_on(run_named(registry, "with-settings", {"-voice", "Puck", "extra"}, *runtime_));
  int failed = runtime_->block_on(run_named(registry, "home-only", {"-voice", "Puck"}, *runtime_));
  std::string out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("ZANVEL_HOME");

  EXPECT_EQ(passed, kPassed);
  EXPECT_EQ(failed, kFailed);
  EXPECT_EQ(home, scratch_.path());
  EXPECT_EQ(voice, "Puck");
  EXPECT_EQ(out, "\tSELFTEST PASS with-settings\n\tSELFTEST FAIL home-only\n");
}

TEST(SuiteEntry, TakesPlainSuiteFunctions) {
  SelftestEntry entry = home_suite(+[](const fs::path& home) -> asio::awaitable<bool> { co_return !home.empty(); });
  auto runtime = runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
  ASSERT_TRUE(runtime);
  EXPECT_TRUE((*runtime)->block_on(entry(SelftestContext{"/home", {}, nullptr, runtime->get()})));
  EXPECT_FALSE((*runtime)->block_on(entry(SelftestContext{"", {}, nullptr, runtime->get()})));
}

}  // namespace
}  // namespace zanvel::selftest
