#include "core/voice/session.h"

#include <gtest/gtest.h>

#include "core/provider/provider_store.h"
#include "core/secrets/secret_store.h"
#include "core/voice/live_server_for_tests.h"

namespace zanvel::voice {
namespace {

class SessionFactoryTest : public testing::LiveServerFixture {
 protected:
  std::shared_ptr<provider::Provider> provider_with(provider::EnvSnapshot env) {
    const auto dir = scratch_.folder("provider" + std::to_string(++providers_));
    provider::ProviderSources sources{dir / "provider.json", dir, dir, {}, std::move(env), nullptr,
                                      secrets::SecretStore::open(dir, secrets::StoreMode::Selftest), nullptr,
                                      runtime_->executor()};
    return provider::Provider::create(std::move(sources)).value();
  }

  std::shared_ptr<SelftestAccount> without_identity(std::optional<std::string> id_token) {
    auto store = settings::SettingsStore::open(scratch_.folder("plain"), {});
    EXPECT_TRUE(store);
    return std::make_shared<SelftestAccount>(*store, SelftestAccountOptions{.id_token = std::move(id_token)});
  }
  std::shared_ptr<SelftestAccount> signed_out() { return without_identity(std::nullopt); }
  std::shared_ptr<SelftestAccount> signed_in() { return without_identity("tok"); }

  int providers_ = 0;
};

TEST_F(SessionFactoryTest, VoiceIsReadyOnlyWhenTheGatewayRoadIsOpen) {
  const std::string sign_in = "Sign in to Zanvel or add an API key in Account";
  auto gemini = provider_with({{"GEMINI_API_KEY", "g"}});
  auto cloud_without_account = provider_with({});
  auto local_model = provider_with({});
  auto custom = local_model->settings();
  custom.backend = provider::ProviderBackend::Custom;
  custom.base_url = "http://127.0.0.1:11434/v1";
  custom.chat_model = "qwen3:8b";
  ASSERT_TRUE(local_model->save(custom));
  struct Case {
    const char* name;
    std::shared_ptr<LiveAccount> account;
    std::shared_ptr<provider::Provider> provider;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {"test identity, no provider", account_, nullptr, std::nullopt},
      {"signed out, no provider", signed_out(), nullptr, sign_in},
      {"own key but nobody signed in", signed_out(), gemini, "Can't talk: see Account"},
      {"own key and a test identity", account_, gemini, std::nullopt},
      {"a test identity whatever the set-up", account_, cloud_without_account, std::nullopt},
      {"cloud set-up that cannot talk", signed_out(), cloud_without_account, cloud_without_account->no_model_text()},
      {"a local model that chats, nobody signed in", signed_out(), local_model, "Can't talk: see Account"},
      {"a local model and a signed-in account", signed_in(), local_model, std::nullopt},
      {"signed in, no provider", signed_in(), nullptr, std::nullopt},
      {"signed in with an own key", signed_in(), gemini, std::nullopt},
  };
  for (const Case& c : cases) {
    LiveSessionFactory factory(c.account, c.provider, runtime_->executor());
    EXPECT_EQ(factory.voice_readiness_message(), c.message) << c.name;
  }
}

TEST_F(SessionFactoryTest, LiveModelIsTheTrimmedSettingOrTheDefault) {
  auto provider = provider_with({});
  EXPECT_EQ(LiveSessionFactory(account_, nullptr, runtime_->executor()).live_model(), "gemini-4-live");
  EXPECT_EQ(LiveSessionFactory(account_, provider, runtime_->executor()).live_model(), "gemini-4-live");
  auto settings = provider->settings();
  settings.live_model = "  gemini-live-next \n";
  ASSERT_TRUE(provider->save(settings));
  EXPECT_EQ(LiveSessionFactory(account_, provider, runtime_->executor()).live_model(), "gemini-live-next");
}

}  // namespace
}  // namespace zanvel::voice
