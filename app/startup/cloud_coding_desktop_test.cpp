// Cloud coding in the started app, under the test display: signed in against a loopback
// gateway, vek's models.json gains "zanvel-cloud", a POST with the key from vek's auth.json
// streams the gateway's events back, a signed-out start takes provider and key out again while
// every other entry stays, and a sign-in or sign-out of the running app does the same.
#include <fstream>

#include <gtest/gtest.h>

#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "app/startup/started_app_for_tests.h"
#include "cloud/testing/test_gateway.h"
#include "core/account/account_service.h"
#include "core/http/blocking.h"
#include "core/json/reader.h"
#include "core/util/read_file.h"

namespace zanvel::app {
namespace {

namespace fs = std::filesystem;
using shell::testing::pump_until;

constexpr std::string_view kOtherModels =
    R"({"providers":{"ollama":{"api":"openai-completions","apiKey":"abcdef","baseUrl":"http://localhost:11434/v1","cost":{"input":3.0}}}})";
constexpr std::string_view kOtherSignIns = R"({"other-agent":{"key":"k-1","type":"api_key"}})";

nlohmann::json read_json(const fs::path& path) {
  auto text = util::read_whole_file(path);
  if (!text) return nullptr;
  auto parsed = json::parse_sorted(*text);
  return parsed ? std::move(*parsed) : nlohmann::json();
}

// The texts of every "data:" event joined, as a client would show them.
std::string streamed_text(const std::string& body) {
  std::string text;
  std::size_t at = 0;
  while ((at = body.find("data: ", at)) != std::string::npos) {
    const std::size_t end = body.find('\n', at);
    auto event = json::parse_sorted(std::string_view(body).substr(at + 6, end - at - 6));
    at = end;
    if (!event) continue;
    const nlohmann::json::json_pointer part("/candidates/0/content/parts/0/text");
    if (event->contains(part) && (*event)[part].is_string()) text += (*event)[part].get<std::string>();
  }
  return text;
}

class CloudCodingDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
    home_ = std::getenv("ZANVEL_HOME");
    profile_ = home_.parent_path() / "register-profile";
    fs::create_directories(home_);
    fs::create_directories(profile_ / ".vek" / "agent");
    std::ofstream(profile_ / ".vek/agent/models.json") << kOtherModels;
    std::ofstream(profile_ / ".vek/agent/auth.json") << kOtherSignIns;
    ::setenv("ZANVEL_REGISTER_HOME", profile_.c_str(), 1);

    auto runtime = runtime::Runtime::create({2, 1});
    ASSERT_TRUE(runtime);
    runtime_ = std::move(*runtime);
    auto gateway = cloud::testing::TestGateway::start(runtime_->executor());
    ASSERT_TRUE(gateway);
    gateway_ = std::move(*gateway);
    std::ofstream(home_ / "settings.json")
        << R"({"gatewayURL": ")" << gateway_->base_url() << R"(", "firebaseAPIKey": "test-api-key"})";
    ::setenv("ZANVEL_TEST_TOKEN_URL", gateway_->token_url().c_str(), 1);
  }

  void TearDown() override {
    ::unsetenv("ZANVEL_TEST_TOKEN_URL");
    ::unsetenv("ZANVEL_REGISTER_HOME");
    if (runtime_) runtime_->shutdown();
    app_.shell.reset();
    gateway_.reset();
    runtime_.reset();
  }

  void start_app() { testing::start_app(*runtime_, app_); }

  nlohmann::json provider() {
    nlohmann::json models = read_json(profile_ / ".vek/agent/models.json");
    if (!models.is_object() || !models["providers"].contains("zanvel-cloud")) return nullptr;
    return models["providers"]["zanvel-cloud"];
  }

  fs::path home_, profile_;
  std::unique_ptr<runtime::Runtime> runtime_;
  std::unique_ptr<cloud::testing::TestGateway> gateway_;
  testing::StartedApp app_;
};

TEST_F(CloudCodingDesktopTest, SignedInVekGetsTheProviderAndItsKeyStreamsThroughTheEndpoint) {
  std::ofstream(home_ / "account.json") << R"({"refreshToken":")" << gateway_->mint_refresh_token() << R"("})";
  start_app();
  ASSERT_TRUE(pump_until([&] { return !provider().is_null(); }, std::chrono::seconds(20)));
  const std::string base = provider()["baseUrl"].get<std::string>();
  ASSERT_TRUE(base.starts_with("http://127.0.0.1:") && base.ends_with("/v1beta")) << base;
  const nlohmann::json sign_ins = read_json(profile_ / ".vek/agent/auth.json");
  ASSERT_TRUE(sign_ins.contains("zanvel-cloud"));
  EXPECT_EQ(sign_ins["other-agent"], json::parse_sorted(kOtherSignIns).value()["other-agent"]);
  const std::string key = sign_ins["zanvel-cloud"]["key"].get<std::string>();

  http::Request request;
  request.method = "POST";
  request.url = base + "/models/gemini-4-neon:streamGenerateContent?alt=sse";
  request.headers = {{"x-goog-api-key", key}, {"Content-Type", "application/json"}};
  request.body = R"({"contents":[{"role":"user","parts":[{"text":"Hi"}]}]})";
  request.allow_plain_http = http::AllowPlainHttp::Yes;
  request.timeout = std::chrono::seconds(20);
  auto reply = http::send_blocking(request);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->headers.get("Content-Type").value_or(""), "text/event-stream");
  EXPECT_TRUE(reply->body.starts_with("data:")) << reply->body;
  EXPECT_EQ(streamed_text(reply->body), cloud::testing::TestGateway::generated_text()) << reply->body;
  const std::string forwarded = gateway_->last_generate_body();
  EXPECT_NE(forwarded.find(R"("pot":"coding")"), std::string::npos) << forwarded;
  EXPECT_NE(forwarded.find(R"("stream":true)"), std::string::npos) << forwarded;

  request.headers = {{"x-goog-api-key", std::string(64, '0')}, {"Content-Type", "application/json"}};
  auto refused = http::send_blocking(request);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
}

TEST_F(CloudCodingDesktopTest, ASignedOutStartRemovesOnlyTheProviderAndItsKey) {
  nlohmann::json models = read_json(profile_ / ".vek/agent/models.json");
  models["providers"]["zanvel-cloud"] = {{"api", "google-generative-ai"}, {"baseUrl", "http://127.0.0.1:47219/v1beta"}};
  std::ofstream(profile_ / ".vek/agent/models.json", std::ios::trunc) << models.dump();
  nlohmann::json sign_ins = read_json(profile_ / ".vek/agent/auth.json");
  sign_ins["zanvel-cloud"] = {{"key", std::string(64, 'a')}, {"type", "api_key"}};
  std::ofstream(profile_ / ".vek/agent/auth.json", std::ios::trunc) << sign_ins.dump();
  std::ofstream(home_ / "cloud-coding-registration.json") << "{\"" << profile_.string() << "\":{},\"/elsewhere\":{}}";

  start_app();
  ASSERT_TRUE(pump_until([&] { return provider().is_null(); }, std::chrono::seconds(20)));
  ASSERT_TRUE(pump_until([&] { return !read_json(profile_ / ".vek/agent/auth.json").contains("zanvel-cloud"); },
                         std::chrono::seconds(20)));
  EXPECT_EQ(read_json(profile_ / ".vek/agent/models.json"), json::parse_sorted(kOtherModels).value());
  EXPECT_NE(util::read_whole_file(profile_ / ".vek/agent/models.json").value().find("\"input\": 3.0"), std::string::npos);
  EXPECT_EQ(read_json(profile_ / ".vek/agent/auth.json"), json::parse_sorted(kOtherSignIns).value());
  ASSERT_TRUE(pump_until([&] { return read_json(home_ / "cloud-coding-registration.json") ==
                                      nlohmann::json::parse(R"({"/elsewhere":{}})"); },
                         std::chrono::seconds(20)));
}

TEST_F(CloudCodingDesktopTest, SigningInAndOutWhileRunningRegistersAndRemovesTheProvider) {
  start_app();
  auto account = app_.shell->states().get<account::AccountService>();
  ASSERT_NE(account, nullptr);
  ASSERT_TRUE(account->apply_sign_in({gateway_->mint_refresh_token(), "user@example.org"}));
  ASSERT_TRUE(pump_until([&] { return !provider().is_null(); }, std::chrono::seconds(20)));
  EXPECT_TRUE(read_json(profile_ / ".vek/agent/auth.json").contains("zanvel-cloud"));
  ASSERT_TRUE(account->sign_out());
  ASSERT_TRUE(pump_until([&] { return provider().is_null(); }, std::chrono::seconds(20)));
  ASSERT_TRUE(pump_until([&] { return !read_json(profile_ / ".vek/agent/auth.json").contains("zanvel-cloud"); },
                         std::chrono::seconds(20)));
  EXPECT_EQ(read_json(profile_ / ".vek/agent/auth.json"), json::parse_sorted(kOtherSignIns).value());
}

}  // namespace
}  // namespace zanvel::app
