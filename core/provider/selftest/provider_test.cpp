#include "core/provider/selftest/provider.h"

#include <gtest/gtest.h>

#include "core/provider/selftest/http.h"
#include "core/provider/vek_signin/test_support.h"
#include "core/settings/settings_store.h"
#include "core/util/test_scratch.h"

namespace zanvel::provider::selftest {
namespace {

class FixtureStoreTest : public ::testing::Test {
 protected:
  std::shared_ptr<Provider> open(std::string_view file, std::optional<std::string> vek_key = std::nullopt) {
    auto store = selftest_http::open_store(scratch_ / file, scratch_.path(), std::move(vek_key), runtime_->executor());
    if (!store) ADD_FAILURE() << store.error();
    return store ? *store : nullptr;
  }
  util::testing::ScratchDir scratch_;
  std::unique_ptr<runtime::Runtime> runtime_ = testing::make_runtime();
};

// Two provider files in one folder once shared one key item, so a key saved for one showed up
// in the other after a reload.
TEST_F(FixtureStoreTest, ProviderFilesInOneFolderKeepTheirKeysApart) {
  auto vek = open("provider-vek.json", "gk00-one");
  ProviderSettings own = vek->settings();
  own.gemini_key = "gk00-two";
  ASSERT_TRUE(vek->save(own).has_value());
  auto plain = open("provider-selftest.json");
  ASSERT_TRUE(plain->save({.backend = ProviderBackend::OpenAI, .text_key = "zz-mock"}).has_value());

  auto reopened = open("provider-selftest.json");
  EXPECT_EQ(reopened->settings().gemini_key, "");
  EXPECT_EQ(reopened->settings().text_key, "zz-mock");
  EXPECT_EQ(open("provider-vek.json", "gk00-one")->settings().gemini_key, "gk00-two");
}

TEST_F(FixtureStoreTest, OpenAiStoreMeetsEveryCapability) {
  ASSERT_TRUE(open("provider.json")->save({.backend = ProviderBackend::OpenAI, .text_key = "zz-mock"}).has_value());
  auto store = open("provider.json");
  EXPECT_TRUE(check_openai_capabilities(*store));
  // The check ends by adding a Gemini key, which takes voice and computer use off OpenAI.
  EXPECT_EQ(store->settings().gemini_key, "gk00-demo");
  EXPECT_FALSE(store->readiness().uses_openai_voice);
}

TEST_F(FixtureStoreTest, OpenAiStoreWithoutKeyFailsAndSavesNothing) {
  ASSERT_TRUE(open("provider.json")->save({.backend = ProviderBackend::OpenAI}).has_value());
  auto store = open("provider.json");
  EXPECT_EQ(realtime_endpoint(*store, "").error(), "Voice needs your OpenAI API key in Account settings.");
  EXPECT_FALSE(check_openai_capabilities(*store));
  EXPECT_EQ(store->settings().gemini_key, "");
}

TEST_F(FixtureStoreTest, RealtimeEndpointReplacesOnlyHttps) {
  ASSERT_TRUE(open("provider.json")->save({.backend = ProviderBackend::OpenAI, .text_key = "zz-mock"}).has_value());
  auto store = open("provider.json");
  auto endpoint = realtime_endpoint(*store, "");
  ASSERT_TRUE(endpoint.has_value());
  EXPECT_EQ(endpoint->url, "wss://api.openai.com/v1/realtime?model=gpt-realtime-2.1-mini");
  EXPECT_EQ(endpoint->url.size(), 60u);
  EXPECT_TRUE(is_expected_realtime_endpoint(endpoint));
  EXPECT_EQ(realtime_endpoint(*store, " gpt-x ")->url, "wss://api.openai.com/v1/realtime?model=gpt-x");
  EXPECT_FALSE(is_expected_realtime_endpoint(realtime_endpoint(*store, "gpt-x")));

  store->with_config([](ProviderConfig& config) { config.bases.openai = "http://127.0.0.1:9/v1"; });
  EXPECT_EQ(realtime_endpoint(*store, "")->url, "http://127.0.0.1:9/v1/realtime?model=gpt-realtime-2.1-mini");
  EXPECT_FALSE(is_expected_realtime_endpoint(std::unexpected(std::string("no key"))));
}

TEST(ReasoningEffort, ByModelId) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"gpt-5-mini", "minimal"}, {"gpt-5.0-mini", "minimal"}, {"gpt-5", "minimal"},      {"gpt-5.4-mini", "none"},
      {"gpt-5.", "none"},        {"gpt-4.1", std::nullopt},   {"o3", std::nullopt},       {"GPT-5", std::nullopt}};
  for (const auto& [model, effort] : cases) EXPECT_EQ(reasoning_effort_for(model), effort) << model;
}

class GatewaySettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = ::zanvel::settings::SettingsStore::open(scratch_.path(), {});
    ASSERT_TRUE(opened.has_value());
    store_ = *opened;
  }
  std::optional<std::string> get(std::string_view key) const { return store_->get_string(key); }
  void set(std::string_view key, std::string_view value) {
    ASSERT_TRUE(::zanvel::settings::set_trimmed(*store_, key, value).has_value());
  }
  util::testing::ScratchDir scratch_;
  std::shared_ptr<::zanvel::settings::SettingsStore> store_;
};

TEST_F(GatewaySettingsTest, DefaultsAndOverrides) {
  EXPECT_EQ(gateway_base_url(*store_), kBuiltInGatewayUrl);
  EXPECT_EQ(firebase_api_key(*store_), kDefaultFirebaseKey);
  EXPECT_EQ(kDefaultFirebaseKey.size(), 39u);
  EXPECT_FALSE(has_custom_gateway_url(*store_));
  set("gatewayURL", "http://127.0.0.1:8787///");
  set("firebaseAPIKey", "");
  EXPECT_EQ(gateway_base_url(*store_), "http://127.0.0.1:8787");
  EXPECT_EQ(firebase_api_key(*store_), kDefaultFirebaseKey);
  EXPECT_TRUE(has_custom_gateway_url(*store_));
  set("gatewayURL", std::string(kBuiltInGatewayUrl) + "/");
  EXPECT_FALSE(has_custom_gateway_url(*store_));
}

TEST_F(GatewaySettingsTest, GuardRestoresPresentAndAbsentValues) {
  set("gatewayURL", "  https://gw.example  ");
  {
    GatewaySettingsGuard guard(*store_);
    set("gatewayURL", "http://127.0.0.1:8787");
    set("firebaseAPIKey", "mock-gk-val");
  }
  EXPECT_EQ(get("gatewayURL"), "https://gw.example");
  EXPECT_EQ(get("firebaseAPIKey"), std::nullopt);
}

TEST(MockBackend, AddressesUnderTheBase) {
  const ResolvedSettings settings = mock_backend("http://127.0.0.1:8787", ProviderBackend::OpenAI, "", "q-wj");
  EXPECT_EQ(settings.bases.gemini_api, "http://127.0.0.1:8787/gemini");
  EXPECT_EQ(settings.bases.openai, "http://127.0.0.1:8787/openai/v1");
  EXPECT_EQ(settings.bases.anthropic, "http://127.0.0.1:8787/anthropic/v1");
  EXPECT_EQ(settings.bases.gemini_live, "ws://127.0.0.1/live");
  EXPECT_EQ(settings.live_model, "gemini-4-live");
  EXPECT_EQ(settings.text_key, "q-wj");
  EXPECT_FALSE(settings.claim.has_value());
}

}  // namespace
}  // namespace zanvel::provider::selftest
