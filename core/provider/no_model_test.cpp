#include "core/provider/no_model.h"

#include <gtest/gtest.h>

namespace zanvel::provider {
namespace {

TEST(NoModelText, NamesTheWaysOutThisBuildHas) {
  const std::filesystem::path file = "/home/u/.local/share/Zanvel/provider.json";
  const std::string choose =
      "choose a model in /home/u/.local/share/Zanvel/provider.json (see \"Choosing a model\" in the README)";
  struct Case {
    CloudSignIn cloud;
    std::optional<std::string> set_aside;
    std::string text;
  };
  const Case cases[] = {
      {CloudSignIn::Offered, std::nullopt, "Sign in to Zanvel first (Sign In\u2026 in the tray), or " + choose},
      {CloudSignIn::NotInThisBuild, std::nullopt,
       "No model is set up, and this build has no Zanvel Cloud to sign in to: " + choose},
      {CloudSignIn::NotInThisBuild, "unknown variant `Custom`",
       "No model is set up, and this build has no Zanvel Cloud to sign in to: " + choose +
           ". Your provider.json did not read and was kept as provider.json.bad: unknown variant `Custom`"},
  };
  for (const Case& c : cases) EXPECT_EQ(no_model_text(c.cloud, file, c.set_aside), c.text);
}

TEST(VoiceNeedsCloud, OnlyAReadyOwnBackEndWithoutAnAdmittedAccountChatsWithoutVoice) {
  ProviderReadiness own;
  own.backend = ProviderBackend::Custom;
  own.is_ready = own.can_talk = own.uses_speech_session = true;
  ProviderReadiness unfinished = own;
  unfinished.is_ready = false;
  ProviderReadiness cloud;
  cloud.uses_cloud = true;
  struct Case {
    const char* name;
    const ProviderReadiness& readiness;
    AccountReadiness account;
    bool refused;
  };
  const Case cases[] = {
      {"own back-end, no cloud", own, AccountReadiness::GatewayNotConfigured, true},
      {"own back-end, signed out", own, AccountReadiness::SignedOut, true},
      {"own back-end, waitlisted", own, AccountReadiness::Waitlisted, true},
      {"own back-end, admitted", own, AccountReadiness::Ready, false},
      {"unfinished own back-end", unfinished, AccountReadiness::SignedOut, false},
      {"cloud", cloud, AccountReadiness::SignedOut, false},
  };
  for (const Case& c : cases) EXPECT_EQ(chat_without_voice(c.readiness, c.account), c.refused) << c.name;
}

TEST(VoiceNeedsCloud, TheSentenceSaysWhatTalkingNeedsWhyItIsMissingAndThatChatWorks) {
  struct Case {
    CloudSignIn cloud;
    AccountReadiness account;
    std::string text;
  };
  const Case cases[] = {
      {CloudSignIn::NotInThisBuild, AccountReadiness::SignedOut,
       "Spoken conversation needs Zanvel Cloud, and this build has none. Chat works with qwen3:8b."},
      {CloudSignIn::Offered, AccountReadiness::GatewayNotConfigured,
       "Spoken conversation needs Zanvel Cloud, and this build has none. Chat works with qwen3:8b."},
      {CloudSignIn::Offered, AccountReadiness::SignedOut,
       "Spoken conversation needs Zanvel Cloud: sign in with Sign In\u2026 in the tray. Chat works with qwen3:8b."},
      {CloudSignIn::Offered, AccountReadiness::Waitlisted,
       "Spoken conversation needs Zanvel Cloud, and your account is still on its waitlist. Chat works with qwen3:8b."},
  };
  for (const Case& c : cases) EXPECT_EQ(voice_needs_cloud_text(c.cloud, c.account, "qwen3:8b"), c.text);
}

TEST(NoModelText, ReplacesOnlyFailuresOfAnAccountWithoutCredentials) {
  const AccountError refused{"Sign in to Zanvel first", std::uint16_t{401}};
  const AccountState signed_out{};
  AccountState signed_in{};
  signed_in.has_credentials = true;
  EXPECT_EQ(explain_cloud_failure(refused, signed_out, "choose a model"),
            (AccountError{"choose a model", std::uint16_t{401}}));
  const AccountError busy{"Zanvel gateway returned 503", std::uint16_t{503}};
  EXPECT_EQ(explain_cloud_failure(busy, signed_in, "choose a model"), busy);
}

}  // namespace
}  // namespace zanvel::provider
