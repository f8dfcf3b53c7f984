#include "core/provider/settings.h"

#include <gtest/gtest.h>

namespace zanvel::provider {
namespace {

ResolvedSettings with(ProviderBackend backend, std::string chat = "", std::string fast = "") {
  ResolvedSettings settings;
  settings.backend = backend;
  settings.chat_model = std::move(chat);
  settings.fast_model = std::move(fast);
  return settings;
}

TEST(GeminiKey, FirstNonEmptyTrimmedSourceWins) {
  struct Case {
    std::string configured;
    EnvSnapshot env;
    std::string vek;
    std::string expected;
  } cases[] = {
      {"  ", {{"GEMINI_API_KEY", "  env-key \t"}}, "vek", "env-key"},
      {"", {{"GEMINI_API_KEY", "   "}}, "vek-key", "vek-key"},
      {" mine ", {{"GEMINI_API_KEY", "env"}}, "vek", "mine"},
      {"", {{"gemini_api_key", "lower"}}, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keys::gemini_key(c.configured, c.env, c.vek), c.expected) << c.configured;
  }
}

TEST(TextKey, ConfiguredThenVariableOfTheBackend) {
  EnvSnapshot env = {{"OPENAI_API_KEY", " oa "}, {"OPENROUTER_API_KEY", "or"}, {"ANTHROPIC_API_KEY", "an"}};
  struct Case {
    ProviderBackend backend;
    std::string configured;
    std::string expected;
  } cases[] = {
      {ProviderBackend::Gemini, "tk", "tk"},       {ProviderBackend::Gemini, "", ""},
      {ProviderBackend::Cloud, "", ""},            {ProviderBackend::Custom, "", "oa"},
      {ProviderBackend::OpenAI, "", "oa"},         {ProviderBackend::OpenRouter, "", "or"},
      {ProviderBackend::Anthropic, " ", "an"},     {ProviderBackend::VekClaude, "tk", ""},
      {ProviderBackend::VekChatGPT, "tk", ""},
  };
  for (const Case& c : cases) {
    ProviderSettings settings{.backend = c.backend, .text_key = c.configured};
    EXPECT_EQ(keys::text_key(settings, env), c.expected) << backend_name(c.backend);
  }
}

TEST(Resolve, LocalClaimOverridesBackendKeysAndModels) {
  ProviderConfig config;
  config.settings = {.backend = ProviderBackend::Anthropic, .gemini_key = "g", .text_key = "t",
                     .chat_model = "c", .live_model = " live-x "};
  config.claim = LocalEndpointClaim{.owner = "ext", .url = "http://127.0.0.1:8080/v1/chat/completions", .model = "qwen"};
  ResolvedSettings resolved = settings::resolve(config, {{"GEMINI_API_KEY", "env"}}, "vek");
  EXPECT_EQ(resolved.backend, ProviderBackend::Custom);
  EXPECT_EQ(resolved.gemini_key, "");
  EXPECT_EQ(resolved.text_key, "");
  EXPECT_EQ(resolved.chat_model, "qwen");
  EXPECT_EQ(resolved.fast_model, "qwen");
  EXPECT_EQ(resolved.base_url, "http://127.0.0.1:8080/v1/chat/completions");
  EXPECT_EQ(resolved.live_model, "live-x");
  EXPECT_TRUE(resolved.local_mode());
}

TEST(Resolve, TrimsStoredTextsAndDefaultsLiveModel) {
  ProviderConfig config;
  config.settings = {.backend = ProviderBackend::Custom, .base_url = " http://x ", .chat_model = " m ",
                     .fast_model = "\tf\n", .live_model = " "};
  config.bases.openai = " kept as is ";
  ResolvedSettings resolved = settings::resolve(config, {}, "");
  EXPECT_EQ(resolved.base_url, "http://x");
  EXPECT_EQ(resolved.chat_model, "m");
  EXPECT_EQ(resolved.fast_model, "f");
  EXPECT_EQ(resolved.live_model, "gemini-4-live");
  EXPECT_EQ(resolved.bases.openai, " kept as is ");
  EXPECT_FALSE(resolved.local_mode());
}

TEST(ResolveModel, Table) {
  struct Case {
    ResolvedSettings settings;
    std::string requested;
    std::string expected;
  } cases[] = {
      {with(ProviderBackend::OpenAI), "gemini-3.8-flash", "gpt-4.1-mini"},
      {with(ProviderBackend::OpenAI), "gemini-4-neon", "gpt-4.1"},
      {with(ProviderBackend::OpenAI), "gpt-5.4-mini", "gpt-5.4-mini"},
      {with(ProviderBackend::OpenRouter), "gpt-5.4-mini", "google/gemini-2.5-pro"},
      {with(ProviderBackend::Anthropic, "", "fast-x"), "gemini-3.5-flash-lite", "fast-x"},
      {with(ProviderBackend::Anthropic, "", "fast-x"), "gemini-3.1-flash-image", "claude-sonnet-4-5"},
      {with(ProviderBackend::VekChatGPT), "gemini-3.8-flash", "gpt-6-luna-fast"},
      {with(ProviderBackend::VekClaude), "gemini-4-hydrogen", "claude-sonnet-5-5"},
      {with(ProviderBackend::Custom), "gemini-4-neon", ""},
      {with(ProviderBackend::Custom), "gemini-3.8-flash", ""},
      {with(ProviderBackend::Custom, "chat", ""), "gemini-3.8-flash", "chat"},
      {with(ProviderBackend::Custom, "chat", "fast"), "gemini-3.8-flash", "fast"},
      {with(ProviderBackend::Gemini, "chat", ""), "gemini-3.8-flash", "gemini-3.8-flash"},
      {with(ProviderBackend::Gemini, "chat", ""), "gemini-3.1-flash-image", "gemini-3.1-flash-image"},
      {with(ProviderBackend::Gemini, "chat", ""), "gemini-4-neon", "chat"},
      {with(ProviderBackend::Cloud), "gemini-4-neon", "gemini-4-neon"},
      {with(ProviderBackend::Cloud, "", "f"), "gemini-3.8-flash ", "gemini-3.8-flash "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_model(c.requested, c.settings), c.expected)
        << backend_name(c.settings.backend) << " " << c.requested;
  }
}

TEST(BackendLine, NamesTheBackEndAndTheModelsItIsSent) {
  const struct {
    ResolvedSettings settings;
    std::string line;
  } cases[] = {
      {with(ProviderBackend::Cloud),
       "provider: using Zanvel Cloud (cloud), chat model gemini-4-hydrogen, fast model gemini-3.8-flash"},
      {with(ProviderBackend::Custom, "qwen-local", ""),
       "provider: using Custom API (custom), chat model qwen-local, fast model qwen-local"},
      {with(ProviderBackend::Custom),
       "provider: using Custom API (custom), chat model (none set), fast model (none set)"},
      {with(ProviderBackend::OpenAI), "provider: using OpenAI (openai), chat model gpt-4.1, fast model gpt-4.1-mini"},
  };
  for (const auto& c : cases) EXPECT_EQ(backend_line(c.settings, CloudSignIn::Offered), c.line);
  EXPECT_EQ(backend_line(with(ProviderBackend::Cloud), CloudSignIn::NotInThisBuild),
            "provider: no model set up: the back-end is Zanvel Cloud and this build has none");
  EXPECT_EQ(backend_line(with(ProviderBackend::Custom, "qwen-local", ""), CloudSignIn::NotInThisBuild),
            "provider: using Custom API (custom), chat model qwen-local, fast model qwen-local");
}

TEST(ParseBackend, ExactNamesOnly) {
  for (ProviderBackend backend : kAllBackends) EXPECT_EQ(parse_backend(backend_name(backend)), backend);
  auto wrong = parse_backend("Gemini");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(),
            "unknown variant `Gemini`, expected one of `cloud`, `gemini`, `openai`, `vekChatGPT`, "
            "`openrouter`, `anthropic`, `vekClaude`, `custom`");
}

}  // namespace
}  // namespace zanvel::provider
