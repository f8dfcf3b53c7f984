#include "core/plugins/core_services.h"

#include <gtest/gtest.h>

#include "core/account/account_test_support.h"
#include "core/account/addresses.h"
#include "core/runtime/testing.h"
#include "core/subagents/registry.h"
#include "core/subagents/watch.h"
#include "core/util/test_scratch.h"
#include "zanvel/deployment.h"

namespace zanvel::plugins {
namespace {

using util::testing::ScratchDir;

constexpr const char* kSignInFirst = "Sign in to Zanvel Cloud first.";

template <class T>
std::string error_of(const HostResult<T>& result) {
  return result ? std::string("<no error>") : result.error();
}

TEST(CoreServicesTaskRequest, AnObjectGetsTheOpAnythingElsePassesUnchanged) {
  struct Case {
    const char* name;
    Json arguments;
    Json sent;
  } cases[] = {
      {"op added", {{"id", "j1"}}, {{"id", "j1"}, {"op", "reply"}}},
      {"op replaced", {{"op", "tasks"}, {"text", "hi"}}, {{"op", "reply"}, {"text", "hi"}}},
      {"array", Json::array({1, 2}), Json::array({1, 2})},
      {"text", "hi", "hi"},
      {"null", nullptr, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(core_services::task_request("reply", c.arguments), c.sent) << c.name;
}

TEST(CoreServicesDefaults, AbsentAccountAndDeskAnswerNotAvailable) {
  auto runtime = runtime::Runtime::create({.workers = 1, .blocking_threads = 1}).value();
  CoreServices services(*runtime, {});
  EXPECT_EQ(error_of(services.gateway_lease()), kNoAccount);
  EXPECT_EQ(error_of(services.run_task_op("tasks", Json::object())), kNoTasks);
  EXPECT_EQ(error_of(services.hand_off({.runner = "ext", .goal = "g", .folder = "/tmp", .agent = ""})), kNoHandoff);
}

class CoreServicesAccountTest : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    tokens_ = std::make_unique<account::testing::TokenService>(*runtime_);
    tokens_->set_reply(200, R"({"id_token":"id-1","refresh_token":"r1","expires_in":"3600"})");
  }

  std::shared_ptr<account::AccountService> signed_in(bool with_account_file = true) {
    if (with_account_file) scratch_.write("account.json", R"({"refreshToken":"r1","email":"me@example.org"})");
    return account::testing::make_service(
        *runtime_, {.home = scratch_.path(), .settings = {{"firebaseAPIKey", "key"}}, .token_url = tokens_->url()},
        std::make_shared<account::ManualClock>(account::testing::kStart));
  }

  std::shared_ptr<settings::SettingsStore> gateway_settings(std::optional<std::string> gateway) {
    settings::OverrideMap values;
    if (gateway) values["gatewayURL"] = *gateway;
    return settings::SettingsStore::open(scratch_.folder("gateway"), std::move(values)).value();
  }

  HostResult<GatewayLease> lease(std::shared_ptr<account::AccountService> account,
                                 std::shared_ptr<settings::SettingsStore> settings) {
    CoreServices services(*runtime_, {.account = std::move(account), .account_settings = std::move(settings)});
    return services.gateway_lease();
  }

  ScratchDir scratch_;
  std::unique_ptr<account::testing::TokenService> tokens_;
};

TEST_F(CoreServicesAccountTest, TheLeaseIsTheCheckedGatewayAndAFreshToken) {
  const std::string built_in(account::check_service_address(deployment::kGatewayUrl)->buffer());
  struct Case {
    const char* name;
    std::optional<std::string> gateway;
    std::optional<std::string> url;  // none: refused
  } cases[] = {
      {"loopback gateway", "http://127.0.0.1:8787/edge", "http://127.0.0.1:8787/edge"},
      {"https gateway", "https://gw.example.org", "https://gw.example.org"},
      {"missing setting", std::nullopt, built_in},
      {"empty setting", "", built_in},
      {"plain http elsewhere would carry the token in the clear", "http://gw.example.org", std::nullopt},
      {"not an address", "gw example", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = lease(signed_in(), gateway_settings(c.gateway));
    if (c.url) {
      ASSERT_TRUE(got) << c.name << ": " << got.error();
      EXPECT_EQ(got->url, *c.url) << c.name;
      EXPECT_EQ(got->token, "id-1") << c.name;
    } else {
      EXPECT_EQ(error_of(got), kSignInFirst) << c.name;
    }
  }
}

TEST_F(CoreServicesAccountTest, NoTokenMeansSignInFirst) {
  auto gateway = gateway_settings("http://127.0.0.1:8787");
  EXPECT_EQ(error_of(lease(signed_in(false), gateway)), kSignInFirst);
  tokens_->set_reply(400, R"({"error":{"message":"TOKEN_EXPIRED"}})");
  EXPECT_EQ(error_of(lease(signed_in(), gateway)), kSignInFirst);
}

TEST_F(CoreServicesAccountTest, BothTheAccountAndItsSettingsAreNeeded) {
  EXPECT_EQ(error_of(lease(signed_in(), nullptr)), kNoAccount);
  EXPECT_EQ(error_of(lease(nullptr, gateway_settings("http://127.0.0.1:8787"))), kNoAccount);
  EXPECT_EQ(tokens_->requests(), 0);
}

class CoreServicesDeskTest : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    desk_ = subagents::jobs::store_at(home_.path(), nullptr, *runtime_);
    desk_->zero_intervals();
    services_ = std::make_unique<CoreServices>(*runtime_, CoreServiceParts{.desk = desk_});
  }
  void TearDown() override {
    ASSERT_TRUE(runtime::testing::run_bounded(*runtime_, subagents::watch::wait_all(*desk_)));
    services_.reset();
    RuntimeFixture::TearDown();
  }

  std::string handed_off_job() {
    auto started = services_->hand_off({.runner = "cloud-handoff", .goal = "Add b.txt", .folder = folder_.string(), .agent = ""});
    EXPECT_TRUE(started) << error_of(started);
    EXPECT_EQ(started.value_or(Json()).value("started", false), true) << started.value_or(Json()).dump();
    auto jobs = subagents::jobs::snapshot(*desk_);
    return jobs.empty() ? std::string() : jobs.front().id;
  }

  ScratchDir home_;
  std::filesystem::path folder_ = home_.folder("work");
  std::shared_ptr<subagents::Subagents> desk_;
  std::unique_ptr<CoreServices> services_;
};

TEST_F(CoreServicesDeskTest, AHandOffStartsAJobRunByTheRequestingExtension) {
  services_->hand_off({.runner = "cloud-handoff", .goal = "Add b.txt", .folder = folder_.string(), .agent = ""});
  auto jobs = subagents::jobs::snapshot(*desk_);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs.front().runner, std::optional<std::string>("cloud-handoff"));
  EXPECT_EQ(jobs.front().goal, "Add b.txt");
  EXPECT_EQ(jobs.front().folder, folder_.string());
}

TEST_F(CoreServicesDeskTest, AHandOffTheDeskRefusesIsAnAnswerNotAFailure) {
  auto refused = services_->hand_off({.runner = "cloud-handoff", .goal = "Add b.txt", .folder = (home_ / "none").string(), .agent = ""});
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->contains("error")) << refused->dump();
  auto no_goal = services_->hand_off({.runner = "cloud-handoff", .goal = " ", .folder = folder_.string(), .agent = ""});
  ASSERT_TRUE(no_goal);
  EXPECT_EQ(*no_goal, Json({{"error", "Say what the job is."}}));
  EXPECT_TRUE(subagents::jobs::snapshot(*desk_).empty());
}

TEST_F(CoreServicesDeskTest, TaskOpsReachTheDeskUnderTheirOwnName) {
  const std::string id = handed_off_job();
  ASSERT_FALSE(id.empty());
  auto listed = services_->run_task_op("tasks", {{"op", "read"}});
  ASSERT_TRUE(listed);
  ASSERT_TRUE((*listed)["tasks"].is_array()) << listed->dump();
  ASSERT_EQ((*listed)["tasks"].size(), 1u);
  EXPECT_EQ((*listed)["tasks"][0]["id"], id);

  auto unknown = services_->run_task_op("reply", {{"op", "tasks"}, {"id", "nope"}, {"text", "hi"}});
  EXPECT_EQ(unknown.value_or(Json()), Json({{"error", "No hand-off with id nope."}}));
  auto array = services_->run_task_op("read", Json::array({"tasks"}));
  EXPECT_EQ(array.value_or(Json()), Json({{"error", "No hand-off with id ."}}));
}

}  // namespace
}  // namespace zanvel::plugins
