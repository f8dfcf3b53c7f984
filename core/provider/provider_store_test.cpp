#include "core/provider/provider_store.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "core/provider/local_endpoint.h"
#include "core/provider/provider_test_loop.h"
#include "core/secrets/secret_store.h"
#include "core/util/test_scratch.h"

namespace zanvel::provider {
namespace {

using util::testing::file_text;
using util::testing::ScratchDir;

struct StoreFixture {
  ScratchDir dir;
  testing::TestLoop loop;

  std::filesystem::path file() const { return dir / "provider.json"; }
  std::shared_ptr<secrets::SecretStore> secrets() const {
    return secrets::SecretStore::open(dir.path(), secrets::StoreMode::Selftest);
  }
  std::shared_ptr<Provider> open(EnvSnapshot env = {}, std::optional<std::string> vek = {}) {
    ProviderSources sources{file(), dir.path(), dir.path(), std::move(vek), std::move(env), nullptr, secrets(), nullptr,
                            loop.executor()};
    return Provider::create(std::move(sources)).value();
  }
  void write(const std::string& text) { std::ofstream(file()) << text; }
};

TEST(InferBackend, FirstRuleThatHoldsWins) {
  struct Case {
    bool credentials;
    bool vek;
    EnvSnapshot env;
    ProviderBackend expected;
  } cases[] = {
      {false, false, {}, ProviderBackend::Cloud},
      {false, false, {{"OPENAI_API_KEY", "  "}, {"ANTHROPIC_API_KEY", "a"}}, ProviderBackend::Anthropic},
      {true, false, {{"GEMINI_API_KEY", "g"}}, ProviderBackend::Cloud},
      {false, true, {{"OPENROUTER_API_KEY", "o"}}, ProviderBackend::Gemini},
      {false, false, {{"GEMINI_API_KEY", " g "}, {"OPENROUTER_API_KEY", "o"}}, ProviderBackend::Gemini},
      {false, false, {{"OPENROUTER_API_KEY", "o"}, {"OPENAI_API_KEY", "x"}}, ProviderBackend::OpenRouter},
      {false, false, {{"OPENAI_API_KEY", "x"}, {"ANTHROPIC_API_KEY", "a"}}, ProviderBackend::OpenAI},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(infer_backend(c.credentials, c.vek, c.env), c.expected) << backend_name(c.expected);
  }
}

TEST(ProviderStore, FileWithoutBackendMeansCloudEvenWithKeysElsewhere) {
  StoreFixture fixture;
  fixture.write("{}");
  EXPECT_EQ(fixture.open({{"GEMINI_API_KEY", "g"}})->settings().backend, ProviderBackend::Cloud);
}

TEST(ProviderStore, UnreadableFileIsKeptAsBadAndDefaultsInferred) {
  for (std::string text : {R"({"geminiKey":"a","geminiKey":"b"})", R"({"backend":"Gemini"})", R"({"chatModel":null})"}) {
    StoreFixture fixture;
    fixture.write(text);
    auto store = fixture.open({{"OPENAI_API_KEY", "k"}});
    EXPECT_EQ(store->settings().backend, ProviderBackend::OpenAI) << text;
    EXPECT_FALSE(std::filesystem::exists(fixture.file())) << text;
    EXPECT_EQ(file_text(fixture.dir / "provider.json.bad"), text);
  }
}

// The user meets a file that was set aside in the next failure, not only in the log, until a save
// writes a new one.
TEST(ProviderStore, ASetAsideFileIsNamedInTheNoModelTextUntilASave) {
  StoreFixture fixture;
  fixture.write(R"({"backend":"Custom"})");
  auto store = fixture.open();
  const std::string text = store->no_model_text();
  EXPECT_NE(text.find(". Your provider.json did not read and was kept as provider.json.bad: "), std::string::npos)
      << text;
  EXPECT_NE(text.find("Custom"), std::string::npos) << text;
  EXPECT_NE(text.find((fixture.dir / "provider.json").string()), std::string::npos) << text;
  EXPECT_EQ(store->snapshot().no_model_text, text);

  ProviderSettings gemini;
  gemini.backend = ProviderBackend::Gemini;
  ASSERT_TRUE(store->save(gemini));
  EXPECT_EQ(store->no_model_text().find("provider.json.bad"), std::string::npos) << store->no_model_text();

  StoreFixture clean;
  clean.write(R"({"backend":"custom","chatModel":"m"})");
  EXPECT_EQ(clean.open()->no_model_text().find("provider.json.bad"), std::string::npos);
}

TEST(ProviderStore, NewerBadFileTakesTheBadNameAndTheOlderOneKeepsItsBytes) {
  StoreFixture fixture;
  fixture.write("older");
  fixture.open();
  fixture.write("newer");
  fixture.open();
  EXPECT_EQ(file_text(fixture.dir / "provider.json.bad"), "newer");
  const auto older = util::testing::names_in(fixture.dir.path(), "provider.json.bad-");
  ASSERT_EQ(older.size(), 1u);
  EXPECT_EQ(file_text(fixture.dir / *older.begin()), "older");
}

// The secret item holds more than the migration adds, one member not a string: all of it stays.
TEST(ProviderStore, MigratingALegacyKeyKeepsEveryOtherSecret) {
  StoreFixture fixture;
  const auto item = fixture.dir / "zanvel-secrets.selftest.json";
  std::ofstream(item) << R"({"github-token":"gh-1","google-calendar-accounts":"a@x.test",)"
                      << R"("google-client-domains":"x.test","google-calendar-refresh:a@x.test":7})";
  fixture.write(R"({"backend":"openai","textKey":"t-old"})");
  EXPECT_EQ(fixture.open()->settings().text_key, "t-old");
  EXPECT_EQ(file_text(item), R"({"github-token":"gh-1","google-calendar-accounts":"a@x.test",)"
                             R"("google-calendar-refresh:a@x.test":7,"google-client-domains":"x.test",)"
                             R"("provider-text-key":"t-old"})");
  EXPECT_EQ(fixture.secrets()->get("github-token"), "gh-1");
}

TEST(ProviderStore, KeysInTheFileMoveToTheSecretStoreOnce) {
  StoreFixture fixture;
  fixture.write(R"({"backend":"openai","geminiKey":"g-old","textKey":"t-old","theme":1})");
  auto store = fixture.open();
  EXPECT_EQ(store->settings().gemini_key, "g-old");
  EXPECT_EQ(store->settings().text_key, "t-old");
  EXPECT_EQ(file_text(fixture.file()),
            R"({"backend":"openai","baseURL":"","chatModel":"","fastModel":"","liveModel":""})");
  EXPECT_EQ(fixture.secrets()->get(kTextKeySecret), "t-old");
  auto reopened = fixture.open();
  EXPECT_EQ(reopened->settings().text_key, "t-old");
  EXPECT_EQ(reopened->settings().backend, ProviderBackend::OpenAI);
}

TEST(ProviderStore, SaveWritesFileWithoutKeysAndPublishes) {
  StoreFixture fixture;
  auto store = fixture.open();
  auto watcher = store->watch_readiness();
  ProviderSettings settings{.backend = ProviderBackend::OpenAI, .text_key = "sk-secret-value-1234", .chat_model = "m"};
  ASSERT_TRUE(store->save(settings));
  EXPECT_TRUE(watcher.has_changed());
  std::string written = file_text(fixture.file());
  EXPECT_EQ(written, R"({"backend":"openai","baseURL":"","chatModel":"m","fastModel":"","liveModel":""})");
  struct stat info {};
  ASSERT_EQ(::stat(fixture.file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(store->readiness().status_title, "OpenAI");
  EXPECT_EQ(store->key_hints().text, "set \u20261234");
  EXPECT_EQ(fixture.open()->settings(), settings);
}

TEST(ProviderStore, EqualSaveWritesNothingAndPublishesNothing) {
  StoreFixture fixture;
  auto store = fixture.open();
  auto watcher = store->watch_readiness();
  ASSERT_TRUE(store->save(store->settings()));
  EXPECT_FALSE(watcher.has_changed());
  EXPECT_FALSE(std::filesystem::exists(fixture.file()));
}

TEST(ProviderStore, FailedSaveIsReturnedAndMemoryKeepsTheNewValues) {
  StoreFixture fixture;
  std::filesystem::create_directories(fixture.dir / "blocked");
  ProviderSources sources{fixture.dir / "blocked" / "provider.json", fixture.dir.path(), fixture.dir.path(), {}, {},
                          nullptr, fixture.secrets(), nullptr, fixture.loop.executor()};
  auto store = Provider::create(std::move(sources)).value();
  std::filesystem::remove_all(fixture.dir / "blocked");
  std::ofstream(fixture.dir / "blocked") << "a file where the folder was";
  auto saved = store->save(ProviderSettings{.backend = ProviderBackend::Gemini});
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().message.starts_with("Could not save provider.json: ")) << saved.error().message;
  EXPECT_EQ(store->settings().backend, ProviderBackend::Gemini);
}

TEST(ProviderStore, VekGoogleKeyFeedsGeminiAndOwnKeyWins) {
  StoreFixture fixture;
  auto store = fixture.open({}, "gk00-one");
  EXPECT_EQ(store->settings().backend, ProviderBackend::Gemini);
  EXPECT_EQ(store->resolved_settings().gemini_key, "gk00-one");
  EXPECT_TRUE(store->readiness().uses_own_key_ready);
  ProviderSettings own = store->settings();
  own.gemini_key = "gk00-two";
  ASSERT_TRUE(store->save(own));
  EXPECT_EQ(store->resolved_settings().gemini_key, "gk00-two");
}

TEST(LocalEndpoint, ClaimReleaseAndRefusals) {
  StoreFixture fixture;
  auto store = fixture.open();
  using namespace model::local_endpoint;
  const Json supply = {{"error", std::string(kSupplyEndpoint)}};
  EXPECT_EQ(claim(*store, {{"url", "https://localhost:8443/v1"}, {"model", "q"}}, "a"), supply);
  EXPECT_EQ(claim(*store, {{"url", "http://127.0.0.1:8080/v1"}, {"model", ""}}, "a"), supply);
  EXPECT_EQ(claim(*store, {{"url", "http://192.168.0.2:8080/v1"}, {"model", "q"}}, "a"), supply);
  EXPECT_EQ(claim(*store, {{"url", "http://127.0.0.1:8080/v1"}, {"model", "q"}, {"visionModel", "v"}}, "a"), supply);
  EXPECT_EQ(claim(*store, Json::array(), "a"), supply);
  EXPECT_EQ(claim(*store, {{"url", "http://127.0.0.1:8080/v1"}, {"model", "qwen"}, {"visionURL", "http://localhost:9/v1"}}, "a"),
            Json::object());
  ProviderReadiness local = store->readiness();
  EXPECT_TRUE(local.uses_local);
  EXPECT_EQ(local.status_subtitle, "qwen at http://127.0.0.1:8080/v1/chat/completions");
  ResolvedSettings resolved = store->resolved_settings();
  EXPECT_EQ(resolved.backend, ProviderBackend::Custom);
  EXPECT_EQ(resolved.claim->vision_url, "http://localhost:9/v1/chat/completions");
  EXPECT_EQ(resolved.claim->vision_model, std::nullopt);
  const Json owned = {{"error", std::string(kOwnedElsewhere)}};
  EXPECT_EQ(claim(*store, {{"op", "x"}}, "b"), owned);
  EXPECT_TRUE(store->readiness().uses_local);
  EXPECT_EQ(claim(*store, {{"op", "release"}, {"lease", 1}}, "a"), Json::object());
  EXPECT_FALSE(store->readiness().uses_local);
  EXPECT_EQ(claim(*store, {{"url", "http://[::1]:1/v1"}, {"model", "m"}}, "b"), Json::object());
  clear(*store, "a");
  EXPECT_TRUE(store->readiness().uses_local);
  clear(*store, "b");
  EXPECT_FALSE(store->readiness().uses_local);
}

}  // namespace
}  // namespace zanvel::provider
