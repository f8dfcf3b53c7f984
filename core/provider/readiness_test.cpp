#include "core/provider/readiness.h"

#include <gtest/gtest.h>

namespace zanvel::provider {
namespace {

struct Fixture {
  ProviderConfig config;
  EnvSnapshot env;
  std::string vek_key;
  VekSignIns sign_ins;
  std::optional<AccountState> account;
  CloudSignIn cloud = CloudSignIn::Offered;

  ProviderReadiness run() const {
    return compute_readiness({config, env, vek_key, sign_ins, account, cloud});
  }
};

Fixture backend(ProviderBackend value) {
  Fixture setup;
  setup.config.settings.backend = value;
  return setup;
}

// The nine flags in declaration order, as a string of 0 and 1.
std::string flags(const ProviderReadiness& r) {
  std::string out;
  for (bool flag : {r.uses_local, r.uses_cloud, r.uses_own_key_ready, r.is_ready, r.can_talk,
                    r.uses_openai_voice, r.uses_speech_session, r.can_use_computer_use, r.uses_openai_drive}) {
    out += flag ? '1' : '0';
  }
  return out;
}

TEST(Readiness, Table) {
  struct Case {
    std::string name;
    Fixture setup;
    std::string flags;  // local cloud own ready talk oaVoice speech cu oaDrive
    std::string title;
    std::string subtitle;
  };
  std::vector<Case> cases;
  cases.push_back({"cloud, nothing", backend(ProviderBackend::Cloud), "010000000", "Not Signed In",
                   "Sign in to Zanvel Cloud or add your own API key."});
  {
    Fixture s = backend(ProviderBackend::Cloud);
    s.account = AccountState{.readiness = AccountReadiness::Waitlisted};
    cases.push_back({"cloud, waitlisted", s, "010000000", "Zanvel Account",
                     "On the Zanvel Cloud waitlist \u2014 or add your own API key in Account."});
    s.account = AccountState{.readiness = AccountReadiness::Ready, .email = "me@example.org"};
    cases.push_back({"cloud, ready", s, "010110010", "Zanvel Account", "me@example.org"});
    s.account = AccountState{.readiness = AccountReadiness::Ready,
                             .gateway_mode = GatewayMode::CustomGatewayUnsealed};
    cases.push_back({"cloud, custom gateway", s, "010110010", "Custom Gateway", "Signed in to Zanvel Cloud"});
    s.account = AccountState{.readiness = AccountReadiness::SignedOut};
    cases.push_back({"cloud, signed out", s, "010000000", "Not Signed In",
                     "Sign in to Zanvel Cloud or add your own API key."});
  }
  {
    Fixture s = backend(ProviderBackend::Gemini);
    s.env = {{"GEMINI_API_KEY", "g-env"}};
    cases.push_back({"gemini, env key", s, "001110010", "Gemini API", "Using your Gemini API key directly"});
    cases.push_back({"gemini, no key", backend(ProviderBackend::Gemini), "000000000", "Gemini API",
                     "Add your Gemini API key in Account."});
  }
  {
    Fixture s = backend(ProviderBackend::Custom);
    s.config.settings.base_url = "http://localhost:8080/v1";
    s.config.settings.chat_model = "llama";
    cases.push_back({"custom, loopback http, no key", s, "001110100", "Custom API", "llama \u00b7 On-device speech"});
    s.config.settings.base_url = "https://localhost:8080/v1";
    cases.push_back({"custom, loopback https, no key", s, "000000100", "Custom API", "Finish Custom API setup in Account."});
    s.config.settings.base_url = "http://192.168.1.5:8080/v1";
    s.config.settings.text_key = "k";
    cases.push_back({"custom, lan http, key", s, "000000100", "Custom API", "Finish Custom API setup in Account."});
  }
  {
    Fixture s = backend(ProviderBackend::OpenAI);
    s.config.settings.text_key = "sk-1";
    cases.push_back({"openai, text key", s, "001111011", "OpenAI", "gpt-4.1 \u00b7 Voice via gpt-realtime-2.1-mini"});
    s.config.settings.gemini_key = "g";
    cases.push_back({"openai, both keys", s, "001110010", "OpenAI", "gpt-4.1 \u00b7 Voice via Gemini key"});
  }
  {
    Fixture s = backend(ProviderBackend::OpenRouter);
    s.env = {{"OPENROUTER_API_KEY", "or"}};
    cases.push_back({"openrouter, key", s, "001110100", "OpenRouter", "google/gemini-2.5-pro \u00b7 On-device speech"});
    cases.push_back({"openrouter, no key", backend(ProviderBackend::OpenRouter), "000000100", "OpenRouter",
                     "Finish OpenRouter setup in Account."});
  }
  {
    Fixture s = backend(ProviderBackend::VekClaude);
    cases.push_back({"vekClaude, no sign-in", s, "000000100", "Claude (from vek)", "Sign in with vek to use Claude (from vek)."});
    s.vek_key = "gk";
    cases.push_back({"vekClaude, no sign-in, gemini key", s, "000010010", "Claude (from vek)",
                     "Sign in with vek to use Claude (from vek)."});
    s.sign_ins.claude = true;
    cases.push_back({"vekClaude, signed in, gemini key", s, "001110010", "Claude (from vek)",
                     "claude-sonnet-5-5 \u00b7 Voice via Gemini key"});
  }
  {
    Fixture s = backend(ProviderBackend::VekChatGPT);
    s.sign_ins.chatgpt = true;
    cases.push_back({"vekChatGPT, signed in", s, "001110100", "ChatGPT (from vek)", "gpt-6-luna \u00b7 On-device speech"});
  }
  {
    Fixture s = backend(ProviderBackend::Anthropic);
    s.config.claim = LocalEndpointClaim{.owner = "e", .url = "http://127.0.0.1:8080/v1/chat/completions", .model = "qwen"};
    cases.push_back({"claimed endpoint", s, "100110100", "Local (Incognito)",
                     "qwen at http://127.0.0.1:8080/v1/chat/completions"});
  }
  for (const Case& c : cases) {
    ProviderReadiness r = c.setup.run();
    EXPECT_EQ(flags(r), c.flags) << c.name;
    EXPECT_EQ(r.status_title, c.title) << c.name;
    EXPECT_EQ(r.status_subtitle, c.subtitle) << c.name;
    EXPECT_EQ(r.backend, c.setup.config.settings.backend) << c.name;
  }
}

// Without Zanvel Cloud in the build no ready back-end can talk, so its line says chat only; the
// lines that say nothing of talking stay as they are.
TEST(Readiness, BuildWithoutCloudSaysChatOnly) {
  struct Case {
    std::string name;
    Fixture setup;
    std::string subtitle;
  };
  std::vector<Case> cases;
  {
    Fixture s = backend(ProviderBackend::Custom);
    s.config.settings.base_url = "http://localhost:11434/v1";
    s.config.settings.chat_model = "qwen3:8b";
    cases.push_back({"custom, on-device speech", s, "qwen3:8b \u00b7 Chat only: talking needs Zanvel Cloud, and this build has none"});
    s.config.settings.base_url = "https://localhost:11434/v1";
    cases.push_back({"custom, not ready", s, "Finish Custom API setup in Account."});
  }
  {
    Fixture s = backend(ProviderBackend::OpenAI);
    s.config.settings.text_key = "sk-1";
    cases.push_back({"openai, realtime voice", s, "gpt-4.1 \u00b7 Chat only: talking needs Zanvel Cloud, and this build has none"});
    s.config.settings.gemini_key = "g";
    cases.push_back({"openai, gemini voice", s, "gpt-4.1 \u00b7 Chat only: talking needs Zanvel Cloud, and this build has none"});
  }
  {
    Fixture s = backend(ProviderBackend::Gemini);
    s.config.settings.gemini_key = "g";
    cases.push_back({"gemini", s, "Using your Gemini API key directly"});
  }
  cases.push_back({"cloud, signed out", backend(ProviderBackend::Cloud),
                   "This build has no Zanvel Cloud to sign in to: add your own API key in Account."});
  {
    Fixture s = backend(ProviderBackend::Anthropic);
    s.config.claim = LocalEndpointClaim{.owner = "e", .url = "http://127.0.0.1:8080/v1/chat/completions", .model = "qwen"};
    cases.push_back({"claimed endpoint", s, "qwen at http://127.0.0.1:8080/v1/chat/completions"});
  }
  for (Case& c : cases) {
    const ProviderReadiness offered = c.setup.run();
    c.setup.cloud = CloudSignIn::NotInThisBuild;
    const ProviderReadiness without = c.setup.run();
    EXPECT_EQ(without.status_subtitle, c.subtitle) << c.name;
    EXPECT_EQ(flags(without), flags(offered)) << c.name;
  }
}

TEST(Readiness, LiveModelNamedInOpenAIVoiceSubtitle) {
  Fixture s = backend(ProviderBackend::OpenAI);
  s.config.settings.text_key = "sk";
  s.config.settings.live_model = " rt-x ";
  s.config.settings.chat_model = "my-chat";
  EXPECT_EQ(s.run().status_subtitle, "my-chat \u00b7 Voice via rt-x");
}

TEST(Readiness, DebugStringListsAllFields) {
  ProviderReadiness r = backend(ProviderBackend::Cloud).run();
  EXPECT_EQ(debug_string(r),
            "ProviderReadiness { backend: Cloud, uses_local: false, uses_cloud: true, uses_own_key_ready: false, "
            "is_ready: false, can_talk: false, uses_openai_voice: false, uses_speech_session: false, "
            "can_use_computer_use: false, uses_openai_drive: false, status_title: \"Not Signed In\", "
            "status_subtitle: \"Sign in to Zanvel Cloud or add your own API key.\" }");
}

TEST(KeyHint, NeverShowsTheKey) {
  EXPECT_EQ(key_hint(""), "");
  EXPECT_EQ(key_hint("short"), "set");
  EXPECT_EQ(key_hint("sk-abcdefgh-1234"), "set \u20261234");
}

}  // namespace
}  // namespace zanvel::provider
