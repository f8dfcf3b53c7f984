#include "core/agent/selftest/scenario_frame.h"

#include <algorithm>
#include <limits>
#include <fstream>

#include <gtest/gtest.h>

#include "core/runtime/channel.h"
#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::agent::selftest {
namespace {

namespace asio = boost::asio;

bool folder_is_empty(const std::filesystem::path& folder) {
  return std::filesystem::directory_iterator(folder) == std::filesystem::directory_iterator();
}

TEST(MakeScratchHome, TakesTheFirstFreeName) {
  util::testing::ScratchDir base;
  std::filesystem::create_directory(base.path() / ".tmpAAAAAA");
  std::filesystem::create_directory(base.path() / ".tmpBBBBBB");
  std::vector<std::string> names{".tmpAAAAAA", ".tmpBBBBBB", ".tmpCCCCCC"};
  std::size_t asked = 0;
  auto made = make_scratch_home(base.path(), [&](bool) { return names.at(asked++); });
  ASSERT_TRUE(made) << made.error().to_string();
  EXPECT_EQ(*made, base.path() / ".tmpCCCCCC");
  EXPECT_TRUE(std::filesystem::is_directory(*made));
}

TEST(MakeScratchHome, GivesUpAfterTheLastTry) {
  util::testing::ScratchDir base;
  std::filesystem::create_directory(base.path() / ".tmpTAKEN0");
  std::vector<bool> reseeds;
  auto made = make_scratch_home(base.path(), [&](bool reseed) {
    reseeds.push_back(reseed);
    return std::string(".tmpTAKEN0");
  });
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().to_string(), "mock I/O failed: too many temporary files exist");
  ASSERT_EQ(reseeds.size(), 65536u);
  EXPECT_EQ(std::count(reseeds.begin(), reseeds.end(), true), 1);
  EXPECT_TRUE(reseeds[3]);
}

TEST(MakeScratchHome, OtherCreationErrorsEndAtOnce) {
  util::testing::ScratchDir base;
  std::size_t asked = 0;
  auto made = make_scratch_home(base.path() / "missing", [&](bool) {
    ++asked;
    return std::string(".tmpXXXXXX");
  });
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().kind, ScenarioError::Kind::Io);
  EXPECT_EQ(asked, 1u);
}

TEST(MakeScratchHome, RandomNamesAreSixLettersOrDigits) {
  for (bool reseed : {false, true}) {
    const std::string name = random_scratch_name(reseed);
    ASSERT_EQ(name.size(), 10u);
    EXPECT_TRUE(name.starts_with(".tmp"));
    EXPECT_TRUE(std::all_of(name.begin() + 4, name.end(), [](unsigned char c) { return std::isalnum(c); })) << name;
  }
}

TEST(SoakLength, FirstPlainArgument) {
  const struct {
    std::vector<std::string> args;
    double length;
  } cases[] = {
      {{}, 160.0},
      {{"30"}, 30.0},
      {{"--fast", "2.5"}, 2.5},
      {{"abc", "30"}, 160.0},
      {{"", "30"}, 160.0},
      {{"-x", "-y"}, 160.0},
      {{"nan"}, 160.0},
      {{"inf"}, 160.0},
      {{"86400"}, 86400.0},
      {{"86400.5"}, 160.0},
      {{"1e9"}, 160.0},
      {{"12abc"}, 160.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(soak_length(c.args), c.length) << (c.args.empty() ? "(none)" : c.args.back());
  }
}

TEST(SoakDuration, AtLeastOneSecondAndAtMostOneDay) {
  using std::chrono::milliseconds;
  const struct {
    double seconds;
    runtime::Clock::duration duration;
  } cases[] = {
      {160.0, std::chrono::seconds(160)},
      {2.5, milliseconds(2500)},
      {1.0, std::chrono::seconds(1)},
      {0.25, std::chrono::seconds(1)},
      {0.0, std::chrono::seconds(1)},
      {-5.0, std::chrono::seconds(1)},
      {std::numeric_limits<double>::quiet_NaN(), std::chrono::seconds(1)},
      {std::numeric_limits<double>::infinity(), std::chrono::seconds(86400)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(soak_duration(c.seconds), c.duration) << c.seconds;
  }
}

TEST(BlockOnFlow, RemovesTheScratchHomeOnEveryOutcome) {
  util::testing::ScratchDir home;
  std::filesystem::path seen;
  auto body = [&seen](bool fails) {
    return [&seen, fails](ScenarioPlace place) -> asio::awaitable<ScenarioResult> {
      seen = place.home;
      std::ofstream(place.home / "settings.json") << "{}";
      co_return check(!fails, "scenario assertions");
    };
  };
  EXPECT_TRUE(block_on_flow(home.path(), body(false)));
  EXPECT_EQ(seen.parent_path(), home.path());
  EXPECT_TRUE(folder_is_empty(home.path()));
  const auto failed = block_on_flow(home.path(), body(true));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "selftest check failed: scenario assertions");
  EXPECT_TRUE(folder_is_empty(home.path()));
}

TEST(ScenarioEntry, ReportsEachOutcome) {
  util::testing::ScratchDir home;
  auto run = [&](ScenarioBody body) {
    auto runtime = runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
    ::testing::internal::CaptureStderr();
    const auto passed = runtime::testing::run_bounded(**runtime, scenario_entry("demo", home.path(), std::move(body)));
    return std::pair{passed && *passed, ::testing::internal::GetCapturedStderr()};
  };
  auto passes = [](ScenarioPlace) -> asio::awaitable<ScenarioResult> { co_return ScenarioResult{}; };
  auto fails = [](ScenarioPlace) -> asio::awaitable<ScenarioResult> { co_return check(false, "demo ready"); };
  auto throws = [](ScenarioPlace) -> asio::awaitable<ScenarioResult> {
    throw std::runtime_error("broken");
    co_return ScenarioResult{};
  };
  EXPECT_EQ(run(passes), std::pair(true, std::string()));
  const auto [failed, failure_lines] = run(fails);
  EXPECT_FALSE(failed);
  // The log line (the log mirrors to standard error), then the failure line.
  EXPECT_NE(failure_lines.find(" demo selftest: selftest check failed: demo ready\n"), std::string::npos);
  EXPECT_TRUE(failure_lines.ends_with("\ndemo selftest failed: selftest check failed: demo ready\n")) << failure_lines;
  EXPECT_EQ(run(throws), std::pair(false, std::string("demo selftest thread panicked\n")));
  EXPECT_TRUE(folder_is_empty(home.path()));
}

asio::awaitable<std::string> reason_or_failure(asio::awaitable<std::expected<AgentNotice, ScenarioError>> wait) {
  auto got = co_await std::move(wait);
  if (!got) co_return got.error().to_string();
  co_return std::get<notice::ConversationEnded>(*got).reason;
}

class StepWaitTest : public runtime::testing::RuntimeFixture {
 protected:
  std::string wait_after(std::vector<AgentNotice> sent, bool close, bool failures_end_it = true) {
    runtime::BroadcastSender<AgentNotice> sender(4);
    auto receiver = sender.subscribe();
    for (auto& notice : sent) sender.send(std::move(notice));
    if (close) sender = runtime::BroadcastSender<AgentNotice>(4);
    auto waited = failures_end_it
                      ? expect_event(receiver, "demo ended", &is_notice<notice::ConversationEnded>)
                      : wait_event_skipping_failures(receiver, "demo ended", &is_notice<notice::ConversationEnded>);
    auto outcome = runtime::testing::run_bounded(*runtime_, reason_or_failure(std::move(waited)));
    return outcome ? *outcome : outcome.error();
  }
};

TEST_F(StepWaitTest, SkipsOtherKindsAndFailsOnFailedOrClosed) {
  EXPECT_EQ(wait_after({notice::SessionReady{false}, notice::Exchange{"a", "b"}, notice::ConversationEnded{"done"}},
                       false),
            "done");
  EXPECT_EQ(wait_after({notice::Failed{"boom"}, notice::ConversationEnded{"done"}}, false),
            "selftest check failed: demo ended");
  EXPECT_EQ(wait_after({notice::Failed{"boom"}, notice::ConversationEnded{"done"}}, false, false), "done");
  EXPECT_EQ(wait_after({notice::SessionReady{true}}, true), "selftest check failed: demo ended");
}

TEST_F(StepWaitTest, LaggingSubscriptionFails) {
  std::vector<AgentNotice> many;
  for (int i = 0; i < 6; ++i) many.push_back(notice::SessionReady{false});
  many.push_back(notice::ConversationEnded{"done"});
  EXPECT_EQ(wait_after(many, false), "selftest check failed: demo ended");
}

class HalvesTest : public runtime::testing::RuntimeFixture {
 protected:
  std::string join(asio::awaitable<ScenarioResult> mock, asio::awaitable<ScenarioResult> client) {
    auto outcome = runtime::testing::run_bounded(*runtime_, run_halves("demo", std::move(mock), std::move(client)));
    if (!outcome) return outcome.error();
    return *outcome ? "passed" : outcome->error().to_string();
  }
};

asio::awaitable<ScenarioResult> done_with(ScenarioResult result) { co_return result; }

asio::awaitable<ScenarioResult> never_done() {
  auto [tx, rx] = runtime::channel<int>(1);
  (void)co_await rx.recv();
  (void)tx;
  co_return ScenarioResult{};
}

TEST_F(HalvesTest, FirstFailureOrBothDone) {
  EXPECT_EQ(join(done_with({}), done_with({})), "passed");
  EXPECT_EQ(join(done_with(check(false, "demo prompt")), never_done()), "selftest check failed: demo prompt");
  EXPECT_EQ(join(never_done(), done_with(check(false, "demo ready"))), "selftest check failed: demo ready");
}

TEST_F(HalvesTest, DeadlineAfterEightSeconds) {
  runtime::clock::pause(runtime::AutoAdvance::On, *runtime_);
  EXPECT_EQ(join(done_with({}), never_done()), "selftest check failed: demo deadline");
  runtime::clock::resume();
}

}  // namespace
}  // namespace zanvel::agent::selftest
