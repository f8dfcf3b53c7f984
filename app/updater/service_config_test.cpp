#include "app/updater/service_config.h"

#include <gtest/gtest.h>

#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"
#include "zanvel/deployment.h"

namespace zanvel::updater_service {
namespace {

std::shared_ptr<settings::SettingsStore> store_with(const util::testing::ScratchDir& scratch, std::string_view json,
                                                    settings::OverrideMap overrides = {}) {
  scratch.write("home/settings.json", json);
  return std::move(*settings::SettingsStore::open(scratch / "home", std::move(overrides)));
}

TEST(SkippedUpdateBuild, ReadsTextsAndWholeNumbersAsTheUpdatesPageDoes) {
  struct Case {
    const char* label;
    std::string json;
    settings::OverrideMap overrides;
    std::optional<std::int64_t> skipped;
  };
  const std::vector<Case> cases = {
      {"absent", "{}", {}, std::nullopt},
      {"number", R"({"skippedUpdateBuild": 42})", {}, 42},
      {"negative number", R"({"skippedUpdateBuild": -3})", {}, -3},
      {"fraction", R"({"skippedUpdateBuild": 1.5})", {}, 0},
      {"text with blanks", R"({"skippedUpdateBuild": " 42 "})", {}, 42},
      {"text with a sign", R"({"skippedUpdateBuild": "+42"})", {}, 42},
      {"lone sign", R"({"skippedUpdateBuild": "-"})", {}, 0},
      {"text with a letter", R"({"skippedUpdateBuild": "4x2"})", {}, 0},
      {"text past the range", R"({"skippedUpdateBuild": "9223372036854775808"})", {}, 0},
      {"boolean", R"({"skippedUpdateBuild": true})", {}, 0},
      {"null", R"({"skippedUpdateBuild": null})", {}, 0},
      {"list", R"({"skippedUpdateBuild": [42]})", {}, 0},
      {"object", R"({"skippedUpdateBuild": {"build": 42}})", {}, 0},
      {"whole number written with a fraction", R"({"skippedUpdateBuild": 42.0})", {}, 42},
      {"largest signed build", R"({"skippedUpdateBuild": 9223372036854775807})", {}, 9223372036854775807},
      {"number past the range", R"({"skippedUpdateBuild": 9223372036854775808})", {}, 0},
      {"other key only", R"({"skippedUpdate": 42})", {}, std::nullopt},
      {"override wins", R"({"skippedUpdateBuild": 7})", {{"skippedUpdateBuild", " 42 "}}, 42},
      {"bad override", R"({"skippedUpdateBuild": 7})", {{"skippedUpdateBuild", "42a"}}, 0},
  };
  for (const Case& c : cases) {
    util::testing::ScratchDir scratch;
    auto settings = store_with(scratch, c.json, c.overrides);
    EXPECT_EQ(skipped_update_build(*settings), c.skipped) << c.label;
  }
}

TEST(SkippedUpdateBuild, SkipsOnlyTheStoredBuild) {
  util::testing::ScratchDir scratch;
  auto settings = store_with(scratch, R"({"skippedUpdateBuild": 900})");
  updater::ReleaseCandidate candidate;
  candidate.build = 900;
  EXPECT_TRUE(is_skipped(*settings, candidate));
  candidate.build = 901;
  EXPECT_FALSE(is_skipped(*settings, candidate));
  auto none = store_with(scratch, "{}");
  candidate.build = 0;
  EXPECT_FALSE(is_skipped(*none, candidate)) << "an absent key skips nothing, a build of 0 included";
  EXPECT_EQ(comparable_build(std::uint64_t{1} << 63), 0);
}

TEST(ServiceSettings, AutoUpdateAndTheIdleThreshold) {
  struct Case {
    std::string json;
    bool auto_update;
    double threshold;
  };
  const Case cases[] = {
      {"{}", true, 120},
      {R"({"autoUpdate": false, "agentIdleThresholdSeconds": "300"})", false, 300},
      {R"({"autoUpdate": "no", "agentIdleThresholdSeconds": 0})", false, 120},
      {R"({"autoUpdate": "maybe", "agentIdleThresholdSeconds": -5})", true, 120},
      {R"({"autoUpdate": true, "agentIdleThresholdSeconds": "later"})", true, 120},
      {R"({"agentIdleThresholdSeconds": 90.5})", true, 90.5},
  };
  for (const Case& c : cases) {
    util::testing::ScratchDir scratch;
    auto settings = store_with(scratch, c.json);
    EXPECT_EQ(auto_update_on(*settings), c.auto_update) << c.json;
    EXPECT_EQ(idle_threshold(*settings).count(), c.threshold) << c.json;
  }
}

TEST(ServiceSettings, TheClientNeedsAKeyAndAValidBase) {
  auto runtime = std::move(*runtime::Runtime::create({.workers = 1, .blocking_threads = 1}));
  const std::string key(32, 'k');
  struct Case {
    std::string json;
    std::string key;
    std::string outcome;  // the base URL, or the error's text
  };
  const Case cases[] = {
      {"{}", key, std::string(deployment::kUpdateUrl)},
      {R"({"updateURL": ""})", key, std::string(deployment::kUpdateUrl)},
      {R"({"updateURL": "http://127.0.0.1:9/r/"})", key, "http://127.0.0.1:9/r/"},
      {R"({"updateURL": "http://example.com/"})", key, "invalid update URL 'http://example.com/'"},
      {"{}", "", "release public key is not embedded in this build"},
  };
  for (const Case& c : cases) {
    util::testing::ScratchDir scratch;
    auto settings = store_with(scratch, c.json);
    auto client = updater_config(*settings, {}, runtime->executor(), c.key);
    EXPECT_EQ(client ? std::string(client->config().base_url.buffer()) : client.error().message(), c.outcome) << c.json;
  }
}

TEST(ReleaseKey, ComesFromThePemTextOrSaysWhyNot) {
  EXPECT_EQ(release_key_from_pem("").error().kind, updater::UpdateErrorKind::MissingReleaseKey);
  EXPECT_EQ(release_key_from_pem("  \n").error().kind, updater::UpdateErrorKind::MissingReleaseKey);
  auto garbage = release_key_from_pem("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().kind, updater::UpdateErrorKind::InvalidPublicKey);
  // The example key of RFC 8410.
  const std::string pem =
      "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEAGb9ECWmEzf6FQbrBZ9w7lshQhqowtrbLDFw4rXAxZuE=\n-----END PUBLIC KEY-----\n";
  auto key = release_key_from_pem(pem);
  ASSERT_TRUE(key) << key.error().message();
  EXPECT_EQ(key->size(), 32u);
  EXPECT_EQ(static_cast<unsigned char>((*key)[0]), 0x19);
}

}  // namespace
}  // namespace zanvel::updater_service
