#include "core/cloud_coding/service.h"

#include <gtest/gtest.h>

#include "core/cloud_coding/endpoint_test_support.h"
#include "core/cloud_coding/key.h"
#include "core/cloud_coding/registration.h"
#include "core/runtime/testing.h"
#include "core/util/read_file.h"
#include "core/util/test_scratch.h"

namespace zanvel::cloud_coding {
namespace {

using runtime::testing::eventually;
using runtime::testing::run_bounded;

constexpr std::string_view kOtherModels =
    R"({"providers":{"ollama":{"api":"openai-completions","apiKey":"abcdef","baseUrl":"http://localhost:11434/v1","cost":{"input":3.0}}}})";
constexpr std::string_view kOtherSignIns = R"({"other-agent":{"key":"k-1","type":"api_key"}})";

std::string read_text(const std::filesystem::path& path) { return util::read_whole_file(path).value(); }

bool accepts(std::uint16_t port) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect({boost::asio::ip::address_v4::loopback(), port}, error);
  return !error;
}

class CloudCodingServiceTest : public runtime::testing::RuntimeFixture {
 protected:
  std::shared_ptr<Config> make_config(std::uint16_t port = 0) {
    account_ = std::make_shared<testing::AccountDouble>(runtime_->executor());
    ServicePorts ports{[this] { return companion_; },
                       [this](std::string_view line) {
                         std::lock_guard lock(mutex_);
                         logged_.emplace_back(line);
                       }};
    auto config = std::make_shared<Config>(home_.path(), profile_.path(), account_, runtime_->executor(), ports);
    config->port = port;
    return config;
  }

  void run_once(const std::shared_ptr<Config>& config, bool signed_in) {
    ASSERT_TRUE(run_bounded(*runtime_, run(config, signed_in)));
  }

  std::optional<std::uint16_t> running_port(Config& config) {
    std::lock_guard lock(config.mutex);
    if (!config.endpoint) return std::nullopt;
    return config.endpoint->port;
  }

  std::vector<std::string> logged() {
    std::lock_guard lock(mutex_);
    return logged_;
  }

  Json models() { return Json::parse(read_text(vek_models_path(profile_.path()))); }
  Json sign_ins() { return Json::parse(read_text(profile_ / ".vek/agent/auth.json")); }

  util::testing::ScratchDir home_, profile_;
  std::shared_ptr<testing::AccountDouble> account_;
  bool companion_ = false;
  std::mutex mutex_;
  std::vector<std::string> logged_;
};

TEST_F(CloudCodingServiceTest, SigningInRegistersTheRunningPortAndSigningOutTakesOnlyProviderAndKey) {
  profile_.write(".vek/agent/models.json", kOtherModels);
  profile_.write(".vek/agent/auth.json", kOtherSignIns);
  auto config = make_config();
  run_once(config, true);
  const auto port = running_port(*config);
  ASSERT_TRUE(port);
  EXPECT_TRUE(accepts(*port));
  EXPECT_EQ(models()["providers"]["zanvel-cloud"]["baseUrl"], "http://127.0.0.1:" + std::to_string(*port) + "/v1beta");
  const std::string key = key::load_or_create(profile_.path()).value();
  EXPECT_EQ(sign_ins()["zanvel-cloud"], Json::parse(R"({"key":")" + key + R"(","type":"api_key"})"));
  EXPECT_EQ(registration::read(home_.path()).value(), Json::parse(R"({")" + profile_.path().string() + R"(":{}})"));

  run_once(config, true);
  EXPECT_EQ(running_port(*config), port) << "a second signed-in run keeps the endpoint";

  run_once(config, false);
  EXPECT_EQ(running_port(*config), std::nullopt);
  EXPECT_TRUE(eventually([&] { return !accepts(*port); }));
  EXPECT_EQ(models(), Json::parse(kOtherModels));
  EXPECT_NE(read_text(vek_models_path(profile_.path())).find("\"input\": 3.0"), std::string::npos);
  EXPECT_EQ(sign_ins(), Json::parse(kOtherSignIns));
  EXPECT_FALSE(std::filesystem::exists(registration::record_path(home_.path())));
  EXPECT_EQ(key::load_or_create(profile_.path()).value(), key) << "the key survives sign-out";
  EXPECT_TRUE(logged().empty());
}

TEST_F(CloudCodingServiceTest, WithoutVekNothingButTheKeyIsWrittenUnlessTheCompanionAppIsThere) {
  auto config = make_config();
  run_once(config, true);
  ASSERT_TRUE(running_port(*config));
  EXPECT_FALSE(std::filesystem::exists(profile_ / ".vek"));
  EXPECT_FALSE(std::filesystem::exists(registration::record_path(home_.path())));
  EXPECT_TRUE(std::filesystem::exists(key::key_path(profile_.path())));
  EXPECT_TRUE(logged().empty());

  companion_ = true;
  run_once(config, true);
  EXPECT_TRUE(models()["providers"].contains("zanvel-cloud"));
  EXPECT_TRUE(sign_ins().contains("zanvel-cloud"));
}

TEST_F(CloudCodingServiceTest, ABusyPreferredPortFallsBackToAFreeOneThatReachesModelsJson) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::address_v4::loopback(), 0});
  const std::uint16_t busy = taken.local_endpoint().port();
  profile_.folder(".vek/agent");
  auto config = make_config(busy);
  run_once(config, true);
  const auto port = running_port(*config);
  ASSERT_TRUE(port);
  EXPECT_NE(*port, busy);
  EXPECT_EQ(models()["providers"]["zanvel-cloud"]["baseUrl"], "http://127.0.0.1:" + std::to_string(*port) + "/v1beta");
  const auto lines = logged();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("cloud coding: port " + std::to_string(busy) + " unavailable (")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("), using a free port")) << lines[0];
}

TEST_F(CloudCodingServiceTest, TheCasualAgentsExistingFilesFollowVeksOwn) {
  profile_.folder(".vek/agent");
  profile_.write(".zanvel/agents/casual/models.json", "{}");
  profile_.write(".zanvel/agents/casual/auth.json", "{}");
  auto config = make_config();
  run_once(config, true);
  const Json casual_models = Json::parse(read_text(profile_ / ".zanvel/agents/casual/models.json"));
  EXPECT_EQ(casual_models["providers"]["zanvel-cloud"], models()["providers"]["zanvel-cloud"]);
  EXPECT_TRUE(Json::parse(read_text(profile_ / ".zanvel/agents/casual/auth.json")).contains("zanvel-cloud"));
  run_once(config, false);
  EXPECT_EQ(Json::parse(read_text(profile_ / ".zanvel/agents/casual/models.json")), Json::parse(R"({"providers":{}})"));
  EXPECT_EQ(Json::parse(read_text(profile_ / ".zanvel/agents/casual/auth.json")), Json::object());
}

TEST_F(CloudCodingServiceTest, SigningOutWithNothingRegisteredLeavesVeksSignInsUntouched) {
  const std::string spaced = "{ \"other-agent\" : {\"key\":\"k\"} }";
  profile_.write(".vek/agent/auth.json", spaced);
  profile_.write(".vek/agent/models.json", kOtherModels);
  auto config = make_config();
  run_once(config, false);
  EXPECT_EQ(read_text(profile_ / ".vek/agent/auth.json"), spaced);
  EXPECT_EQ(models(), Json::parse(kOtherModels));
  EXPECT_TRUE(logged().empty());
}

TEST_F(CloudCodingServiceTest, ARecordThatDoesNotReadIsLoggedAndSignOutRemovesNothing) {
  profile_.write(".vek/agent/models.json", kOtherModels);
  home_.write("cloud-coding-registration.json", "{");
  auto config = make_config();
  run_once(config, true);
  run_once(config, false);
  const auto lines = logged();
  ASSERT_EQ(lines.size(), 2u);
  const std::string expected = "cloud coding: Could not parse " + registration::record_path(home_.path()).string() + ": ";
  EXPECT_TRUE(lines[0].starts_with(expected)) << lines[0];
  EXPECT_TRUE(lines[1].starts_with(expected)) << lines[1];
  EXPECT_TRUE(sign_ins().contains("zanvel-cloud")) << "registration stopped after the sign-ins step";
  EXPECT_FALSE(models()["providers"].contains("zanvel-cloud"));
  EXPECT_EQ(read_text(registration::record_path(home_.path())), "{");
}

TEST_F(CloudCodingServiceTest, OverlappingRunsStartOneEndpointAndRegisterItsPort) {
  profile_.folder(".vek/agent");
  auto config = make_config();
  auto runs = [](std::shared_ptr<Config> config) -> boost::asio::awaitable<void> {
    std::vector<runtime::TaskHandle<void>> tasks;
    for (int i = 0; i < 6; ++i) tasks.push_back(runtime::spawn(config->executor, run(config, true)));
    for (auto& task : tasks) co_await task.join();
  };
  ASSERT_TRUE(run_bounded(*runtime_, runs(config)));
  const auto port = running_port(*config);
  ASSERT_TRUE(port);
  EXPECT_TRUE(accepts(*port));
  EXPECT_EQ(models()["providers"]["zanvel-cloud"]["baseUrl"], "http://127.0.0.1:" + std::to_string(*port) + "/v1beta");
}

}  // namespace
}  // namespace zanvel::cloud_coding
