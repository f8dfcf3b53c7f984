#include "app/dashboard/account_page.h"

#include <filesystem>

#include "app/dashboard/dashboard_fixture_for_tests.h"
#include "core/provider/openai_test_server.h"
#include "zanvel/deployment.h"

namespace zanvel::dashboard {
namespace {

using Json = nlohmann::ordered_json;
using testing::DashboardFixture;

class AccountPageTest : public DashboardFixture {};

TEST_F(AccountPageTest, FreshHomeRecord) {
  Json view = record("dashboard_account_get");
  EXPECT_EQ(keys_of(view),
            (std::vector<std::string>{"backend", "backends", "providerReady", "providerSubtitle", "voiceText", "geminiKey", "textKey",
                                      "baseUrl", "chatModel", "fastModel", "liveModel", "defaultWorkerModel",
                                      "defaultMemoryModel", "defaultLiveModel", "signedIn", "waitlisted", "email",
                                      "usageText", "signInUnavailable", "usingCustomGateway", "customGatewayUrl", "customFirebaseApiKey",
                                      "defaultGatewayUrl", "cloudEnabled", "cloudStatusText", "cloudFailure",
                                      "relayAutomatic", "testFlightUrl", "invitesLoaded", "invitesLeft",
                                      "sentInvites"}));
  EXPECT_EQ(view["backend"], "cloud");
  EXPECT_EQ(view["voiceText"], nullptr);
  EXPECT_EQ(view["geminiKey"], "");
  EXPECT_EQ(view["signedIn"], false);
  EXPECT_EQ(view["email"], nullptr);
  EXPECT_EQ(view["usageText"], "Sign in to use Zanvel Cloud.");
  EXPECT_EQ(view["usingCustomGateway"], false);
  EXPECT_EQ(view["customGatewayUrl"], "");
  EXPECT_EQ(view["customFirebaseApiKey"], "");
  EXPECT_EQ(view["defaultGatewayUrl"], std::string(deployment::kGatewayUrl));
  EXPECT_EQ(view["cloudStatusText"], "Off. Turn on to sync an encrypted copy with your iPhone and agents.");
  EXPECT_EQ(view["cloudFailure"], nullptr);
  EXPECT_EQ(view["relayAutomatic"], false);
  EXPECT_EQ(view["testFlightUrl"], std::string(deployment::kTestFlightUrl));
  EXPECT_EQ(view["invitesLoaded"], false);
  EXPECT_EQ(view["invitesLeft"], nullptr);
  EXPECT_EQ(view["sentInvites"], Json::array());

  std::vector<std::string> ids;
  for (const Json& option : view["backends"]) ids.push_back(option["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"cloud", "gemini", "openai", "vekChatGPT", "openrouter", "anthropic",
                                           "vekClaude", "custom"}));
  EXPECT_EQ(keys_of(view["backends"][0]), (std::vector<std::string>{"id", "title", "keyHint", "keyPlaceholder",
                                                                    "defaultChatModel", "defaultFastModel",
                                                                    "usesVekSignIn"}));
  EXPECT_EQ(view["backends"][0]["keyHint"], "");
  EXPECT_EQ(view["backends"][1]["keyPlaceholder"].get<std::string>().size(), 7u);
  EXPECT_EQ(view["backends"][2]["keyPlaceholder"].get<std::string>().size(), 6u);
  EXPECT_EQ(view["backends"][4]["keyPlaceholder"].get<std::string>().size(), 9u);
  EXPECT_EQ(view["backends"][5]["keyPlaceholder"].get<std::string>().size(), 10u);
  EXPECT_EQ(view["backends"][7]["defaultChatModel"], "");
  EXPECT_EQ(view["backends"][3]["usesVekSignIn"], true);
  EXPECT_EQ(view["backends"][6]["usesVekSignIn"], true);
}

TEST_F(AccountPageTest, AModelThatChatsWithoutTheCloudSaysWhatTalkingNeeds) {
  Json view = record("dashboard_account_update_provider",
                     {{"payload", {{"backend", "custom"}, {"baseUrl", "http://127.0.0.1:11434/v1"}, {"chatModel", "qwen3:8b"}}}});
  EXPECT_EQ(view["providerReady"], true);
  EXPECT_EQ(view["voiceText"],
            "Spoken conversation needs Zanvel Cloud: sign in with Sign In\u2026 in the tray. Chat works with qwen3:8b.");
  EXPECT_EQ(view["providerSubtitle"], "qwen3:8b") << "no other road for talking beside the voice line";
  for (const Json& option : view["backends"]) {
    EXPECT_EQ(option["keyHint"].get<std::string>().find("on-device speech"), std::string::npos) << option["id"];
  }
}

// The page shows the provider's set-up as asked for here, not "in Account".
TEST_F(AccountPageTest, TheSetUpStillToDoIsBelow) {
  Json view = record("dashboard_account_update_provider",
                     {{"payload", {{"backend", "custom"}, {"baseUrl", "https://localhost:8080/v1"}, {"chatModel", "llama"}}}});
  EXPECT_EQ(view["providerReady"], false);
  EXPECT_EQ(view["providerSubtitle"], "Finish Custom API setup below.");
  view = record("dashboard_account_update_provider", {{"payload", {{"backend", "gemini"}}}});
  EXPECT_EQ(view["providerSubtitle"], "Add your Gemini API key below.");
}

// A gateway at the reserved placeholder is no Zanvel Cloud: the record says why signing in
// cannot be offered; a real gateway offers it.
TEST_F(AccountPageTest, ABuildWithoutTheCloudSaysWhySignInIsOff) {
  ASSERT_TRUE(settings_->set("gatewayURL", "https://gateway.zanvel.invalid"));
  Json view = record("dashboard_account_get");
  EXPECT_EQ(view["signInUnavailable"], "This build has no Zanvel Cloud to sign in to.");
  EXPECT_EQ(view["providerSubtitle"], "Choose a provider above to use your own API key.");
  ASSERT_TRUE(settings_->set("gatewayURL", "https://gw.example.com"));
  EXPECT_EQ(record("dashboard_account_get")["signInUnavailable"], nullptr);
}

TEST(MaskedKey, NeverMoreThanTheLastFour) {
  struct Case {
    std::string_view key;
    std::string_view shown;
  };
  for (const Case& c : {Case{"", ""}, Case{"abc", "\u2022\u2022\u2022\u2022"},
                        Case{"sk-12345678", "\u2022\u2022\u2022\u2022"},
                        Case{"AIzaSyA-secret-WXYZ", "\u2022\u2022\u2022\u2022WXYZ"}}) {
    EXPECT_EQ(masked_key(c.key), c.shown) << c.key;
  }
}

TEST_F(AccountPageTest, StoredKeysReachThePageMaskedOnly) {
  Json view = record("dashboard_account_update_provider",
                     {{"payload", {{"backend", "gemini"}, {"geminiKey", "AIzaSyA-secret-WXYZ"}, {"textKey", "sk-or-abcdef-7777"}}}});
  EXPECT_EQ(view["backend"], "gemini");
  EXPECT_EQ(view["geminiKey"], "\u2022\u2022\u2022\u2022WXYZ");
  EXPECT_EQ(view["textKey"], "\u2022\u2022\u2022\u20227777");
  EXPECT_EQ(view.dump().find("secret"), std::string::npos);
  EXPECT_EQ(dash_->provider->settings().gemini_key, "AIzaSyA-secret-WXYZ");
}

TEST_F(AccountPageTest, ProviderPayloadRules) {
  record("dashboard_account_update_provider", {{"payload", {{"backend", "openai"}, {"chatModel", "gpt-x"}, {"fastModel", "f"}}}});
  struct Case {
    Json payload;
    std::string backend;
    std::string chat_model;
  };
  for (const Case& c : {Case{{{"backend", "Gemini"}}, "openai", "gpt-x"},
                        Case{{{"chatModel", nullptr}}, "openai", "gpt-x"},
                        Case{{{"unknown", 5}, {"chatModel", " spaced "}}, "openai", " spaced "},
                        Case{{{"chatModel", ""}}, "openai", ""},
                        Case{{{"backend", "anthropic"}}, "anthropic", ""}}) {
    Json view = record("dashboard_account_update_provider", {{"payload", c.payload}});
    EXPECT_EQ(view["backend"], c.backend) << c.payload;
    EXPECT_EQ(view["chatModel"], c.chat_model) << c.payload;
    EXPECT_EQ(view["fastModel"], "f") << c.payload;
  }
  EXPECT_FALSE(call("dashboard_account_update_provider", {{"payload", {{"backend", "openai"}, {"chatModel", 3}}}}));
  EXPECT_FALSE(call("dashboard_account_update_provider", Json::object()));
  EXPECT_EQ(dash_->provider->settings().backend, provider::ProviderBackend::Anthropic);
}

TEST_F(AccountPageTest, AnEqualPayloadDoesNotRewriteTheFile) {
  record("dashboard_account_update_provider", {{"payload", {{"backend", "openai"}, {"chatModel", "gpt-x"}}}});
  ASSERT_TRUE(std::filesystem::exists(home_ / "provider.json"));
  std::filesystem::remove(home_ / "provider.json");
  record("dashboard_account_update_provider", {{"payload", {{"backend", "openai"}, {"chatModel", "gpt-x"}}}});
  EXPECT_FALSE(std::filesystem::exists(home_ / "provider.json"));
}

TEST_F(AccountPageTest, GatewaySettings) {
  auto refused = call("dashboard_account_save_gateway", {{"gatewayUrl", "http://gateway.example.com"}, {"firebaseApiKey", "k"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Invalid Zanvel gateway address.");
  EXPECT_FALSE(settings_->get_string("firebaseAPIKey"));

  Json view = record("dashboard_account_save_gateway", {{"gatewayUrl", "  https://gw.example.com/  "}, {"firebaseApiKey", " key "}});
  EXPECT_EQ(view["usingCustomGateway"], true);
  EXPECT_EQ(view["customGatewayUrl"], "https://gw.example.com/");
  EXPECT_EQ(view["customFirebaseApiKey"], "key");

  view = record("dashboard_account_save_gateway", {{"gatewayUrl", "   "}, {"firebaseApiKey", ""}});
  EXPECT_EQ(view["usingCustomGateway"], false);
  EXPECT_FALSE(settings_->get_string("gatewayURL"));
  EXPECT_FALSE(settings_->get_string("firebaseAPIKey"));

  ASSERT_TRUE(settings_->set("gatewayURL", " https://gw.example.com "));
  EXPECT_EQ(record("dashboard_account_get")["customGatewayUrl"], " https://gw.example.com ");
  ASSERT_TRUE(settings_->set("gatewayURL", ""));
  EXPECT_EQ(record("dashboard_account_get")["usingCustomGateway"], false);
}

TEST_F(AccountPageTest, CloudTestWithoutAnAccountSendsNothing) {
  auto answer = call("dashboard_account_test_provider");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Sign in to Zanvel first");
}

TEST(AccessAnswer, OnlyJsonRepliesAnswer) {
  EXPECT_EQ(access_answer(R"({"access":"approved"})").value(), "Connected to Zanvel Cloud");
  EXPECT_EQ(access_answer(R"({"access":"waitlist"})").value(), "Signed in (waitlisted)");
  EXPECT_EQ(access_answer(R"([1])").value(), "Signed in (waitlisted)");
  EXPECT_FALSE(access_answer("<html>hello</html>"));
  EXPECT_FALSE(access_answer(""));
}

TEST_F(AccountPageTest, ProviderTestNamesTheFastModelUsed) {
  provider::testing::MockService service;
  record("dashboard_account_update_provider",
         {{"payload", {{"backend", "custom"}, {"baseUrl", service.base() + "/v1"}, {"fastModel", "tiny"}}}});
  service.script({{200, R"({"choices":[{"message":{"role":"assistant","content":"OK"}}]})", 0, "application/json"}});
  auto answer = call("dashboard_account_test_provider");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "Connected (tiny)");

  service.script({{200, R"({"choices":[{"message":{"role":"assistant","content":"  "}}]})", 0, "application/json"}});
  answer = call("dashboard_account_test_provider");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Connected, but received an empty reply.");

  service.script({{401, R"({"error":{"message":"bad key"}})", 0, "application/json"}});
  EXPECT_FALSE(call("dashboard_account_test_provider"));
}

}  // namespace
}  // namespace zanvel::dashboard

namespace zanvel::dashboard {
namespace {

TEST_F(AccountPageTest, CloudContextOffOnlyAfterItsEraseAndOnWithoutARequest) {
  Json view = record("dashboard_account_cloud_context", {{"enabled", true}, {"relayAutomatic", true}});
  EXPECT_EQ(view["cloudEnabled"], true);
  EXPECT_EQ(view["relayAutomatic"], true);
  EXPECT_EQ(view["cloudFailure"], nullptr);

  home_.write("cloud-sync.json", "{}");
  view = record("dashboard_account_cloud_context", {{"enabled", false}, {"relayAutomatic", false}});
  // Without an account nothing can be erased: cloud context stays on and says why.
  EXPECT_EQ(view["cloudEnabled"], true);
  EXPECT_EQ(view["cloudFailure"], "Sign in to Zanvel first");
  EXPECT_EQ(view["relayAutomatic"], false);
  EXPECT_TRUE(std::filesystem::exists(home_ / "cloud-sync.json"));
  EXPECT_EQ(settings_->get_flag("cloudContextEnabled"), true);

  const std::string before = util::testing::file_text(home_ / "settings.json");
  view = record("dashboard_account_cloud_context");
  EXPECT_EQ(view["cloudFailure"], nullptr);
  EXPECT_EQ(util::testing::file_text(home_ / "settings.json"), before);
  EXPECT_FALSE(call("dashboard_account_cloud_context", {{"enabled", "off"}}));
}

TEST_F(AccountPageTest, CloudCommandsWithoutAnAccountFailPlainly) {
  for (const auto& [command, args] : std::vector<std::pair<std::string, Json>>{
           {"dashboard_account_send_invite", {{"email", "a@b.c"}}},
           {"dashboard_account_check_access", Json::object()},
           {"dashboard_account_create_token", {{"name", "agent"}, {"write", false}}}}) {
    auto reply = call(command, args);
    ASSERT_FALSE(reply) << command;
    EXPECT_EQ(reply.error(), "Sign in to Zanvel first") << command;
  }
  EXPECT_FALSE(call("dashboard_account_create_token", {{"name", "agent"}}));
}

}  // namespace
}  // namespace zanvel::dashboard
