#include "core/provider/vek_signin/auth.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/json/reader.h"
#include "core/provider/selftest/vek.h"
#include "core/provider/vek_signin/test_support.h"
#include "core/util/test_scratch.h"

namespace zanvel::provider::vek_auth {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using provider::selftest_vek::fake_access_token;

std::string read_text(const std::filesystem::path& path) { return util::testing::file_text(path); }

void write_text(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::optional<json> json_parse_file(const std::filesystem::path& path) {
  auto parsed = zanvel::json::parse_sorted(read_text(path));
  if (!parsed) return std::nullopt;
  return *parsed;
}

std::chrono::system_clock::time_point at_seconds(long long seconds) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

class VekAuthFileTest : public ::testing::Test {
 protected:
  std::filesystem::path auth() const { return scratch_ / ".vek" / "agent" / "auth.json"; }
  util::testing::ScratchDir scratch_;
  std::unique_ptr<runtime::Runtime> runtime_ = provider::testing::make_runtime();
};

TEST_F(VekAuthFileTest, ReadsRecordsAndNothingWhenMissing) {
  EXPECT_FALSE(read_auth_file(scratch_.path(), "google").has_value());
  write_text(auth(), R"({"google":{"type":"api_key","key":"k"}})");
  EXPECT_EQ(*read_auth_file(scratch_.path(), "google"), json::parse(R"({"type":"api_key","key":"k"})"));
  EXPECT_FALSE(read_auth_file(scratch_.path(), "other").has_value());
  write_text(auth(), "[1]");
  EXPECT_FALSE(read_auth_file(scratch_.path(), "google").has_value());
}

TEST_F(VekAuthFileTest, SaveKeepsEveryOtherMember) {
  write_text(auth(), R"({"other":{"opaque":"unchanged"},"chatgpt-subscription":{"type":"oauth",
      "access":"old","refresh":"r","accountId":"acc","expires":5,"extra":true}})");
  auto saved = save_chatgpt_signin(auth(), "new", "r2", 1100000.7);
  ASSERT_TRUE(saved.has_value()) << saved.error().message();
  EXPECT_EQ(saved->access, "new");
  EXPECT_EQ(saved->refresh, "r2");
  EXPECT_EQ(saved->expires_ms, 1100000);
  EXPECT_EQ(read_text(auth()), R"({
  "chatgpt-subscription": {
    "access": "new",
    "accountId": "acc",
    "expires": 1100000,
    "extra": true,
    "refresh": "r2",
    "type": "oauth"
  },
  "other": {
    "opaque": "unchanged"
  }
})");
  EXPECT_EQ(std::filesystem::status(auth()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(VekAuthFileTest, SaveRefusesIncompleteRecords) {
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"not json", "Could not read ChatGPT sign-in in vek."},
      {R"({"chatgpt-subscription":"x"})", "Could not read ChatGPT sign-in in vek."},
      {R"({"chatgpt-subscription":{"type":"api_key","accountId":"a"}})", "Could not update ChatGPT sign-in in vek."},
      {R"({"chatgpt-subscription":{"type":"oauth"}})", "Could not update ChatGPT sign-in in vek."},
  };
  for (const auto& test : cases) {
    write_text(auth(), test.file);
    auto saved = save_chatgpt_signin(auth(), "a", "r", 1);
    ASSERT_FALSE(saved.has_value()) << test.file;
    EXPECT_EQ(saved.error().message(), test.message);
    EXPECT_EQ(read_text(auth()), test.file);
  }
}

TEST(ReadOAuthEntry, AcceptsOnlyCompleteSignIns) {
  const json good = json::parse(R"({"type":"oauth","access":"a","refresh":"r","accountId":"i","expires":1.5})");
  ASSERT_TRUE(read_oauth_entry(good).has_value());
  EXPECT_EQ(read_oauth_entry(good)->expires_ms, 1.5);
  for (const char* bad : {R"({"type":"api_key","access":"a","refresh":"r","accountId":"i","expires":1})",
                          R"({"type":"oauth","access":"a","refresh":"","accountId":"i","expires":1})",
                          R"({"type":"oauth","access":"a","refresh":"r","accountId":"i","expires":"1"})",
                          R"({"type":"oauth","access":"a","refresh":"r","expires":1})", "[]"}) {
    EXPECT_FALSE(read_oauth_entry(json::parse(bad)).has_value()) << bad;
  }
  EXPECT_FALSE(read_oauth_entry(std::nullopt).has_value());
}

TEST(TokenExpired, EarlierExpiryWithinAMinuteCounts) {
  const long long now = 1'000'000;
  const std::string expired_token = fake_access_token(now);
  const std::string payload_and_signature = expired_token.substr(expired_token.find('.') + 1);
  struct Case {
    std::string access;
    double expires_ms;
    bool expired;
  };
  const Case cases[] = {
      {fake_access_token(now + 30), (now + 3600) * 1000.0, true},
      {"no-dots", (now + 3600) * 1000.0, false},
      {fake_access_token(now + 3600), (now + 59) * 1000.0, true},
      {fake_access_token(now + 3600), (now + 60) * 1000.0, true},
      {fake_access_token(now + 3600), (now + 61) * 1000.0, false},
      {"a.!!!.c", (now + 61) * 1000.0, false},
      {"a." + payload_and_signature, (now + 3600) * 1000.0, true},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(token_expired({test.access, "r", "i", test.expires_ms}, at_seconds(now)), test.expired)
        << test.access << " " << test.expires_ms;
  }
  EXPECT_TRUE(token_expired({"x", "r", "i", 59'000}, std::chrono::system_clock::time_point(-1h)));
}

TEST_F(VekAuthFileTest, ClaudeSignInPicksFirstUsableAccount) {
  EXPECT_FALSE(has_claude_sign_in(scratch_.path()).has_value());
  write_text(auth(), R"({"anthropic-subscription":{"type":"oauth","accounts":[
      {"dirId":"x","signInRequired":false},{"dirId":""},{"dirId":"."},{"dirId":".."},{"dirId":"a/b"},
      {"dirId":"a\\b"},{"dirId":"good","signInRequired":null},{"dirId":"later"}]}})");
  EXPECT_EQ(*has_claude_sign_in(scratch_.path()),
            agent_folder(scratch_.path()) / "anthropic-subscription-claude" / "good");
  write_text(auth(), R"({"anthropic-subscription":{"type":"api_key","accounts":[{"dirId":"a"}]}})");
  EXPECT_FALSE(has_claude_sign_in(scratch_.path()).has_value());
}

TEST_F(VekAuthFileTest, SyncWritesOnlyRealChanges) {
  const json entry = {{"type", "api_key"}, {"key", "k1"}};
  ASSERT_TRUE(runtime_->block_on(sync_signins(scratch_.path(), std::nullopt)).has_value());
  EXPECT_TRUE(std::filesystem::is_directory(auth().parent_path()));
  EXPECT_FALSE(std::filesystem::exists(auth()));

  ASSERT_TRUE(runtime_->block_on(sync_signins(scratch_.path(), entry)).has_value());
  EXPECT_EQ(*json_parse_file(auth()), json({{"zanvel-cloud", entry}}));

  write_text(auth(), R"({"google":{"key":"g"},"zanvel-cloud":{"key":"k1","type":"api_key"}})");
  const auto before = std::filesystem::last_write_time(auth());
  provider::testing::set_age(auth(), 1h);
  const auto aged = std::filesystem::last_write_time(auth());
  ASSERT_NE(before, aged);
  ASSERT_TRUE(runtime_->block_on(sync_signins(scratch_.path(), entry)).has_value());
  EXPECT_EQ(std::filesystem::last_write_time(auth()), aged);

  ASSERT_TRUE(runtime_->block_on(sync_signins(scratch_.path(), std::nullopt)).has_value());
  EXPECT_EQ(*json_parse_file(auth()), json::parse(R"({"google":{"key":"g"}})"));
  EXPECT_FALSE(std::filesystem::exists(auth().native() + ".lock"));
}

TEST_F(VekAuthFileTest, SyncStopsAtAFileThatIsNotAnObject) {
  write_text(auth(), "[1]");
  const auto casual = scratch_ / ".zanvel" / "agents" / "casual" / "auth.json";
  write_text(casual, "{}");
  auto result = runtime_->block_on(sync_signins(scratch_.path(), json{{"key", "k"}}));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "vek's auth.json is not valid JSON.");
  EXPECT_EQ(read_text(auth()), "[1]");
  EXPECT_EQ(read_text(casual), "{}");
}

TEST_F(VekAuthFileTest, SyncUpdatesCasualAgentFileOnlyWhenItIsAFile) {
  const auto casual = scratch_ / ".zanvel" / "agents" / "casual" / "auth.json";
  std::filesystem::create_directories(casual);
  ASSERT_TRUE(runtime_->block_on(sync_signins(scratch_.path(), json{{"key", "k"}})).has_value());
  EXPECT_TRUE(std::filesystem::is_directory(casual));
  std::filesystem::remove(casual);
  write_text(casual, R"({"x":1})");
  ASSERT_TRUE(runtime_->block_on(sync_signins(scratch_.path(), json{{"key", "k"}})).has_value());
  EXPECT_EQ(*json_parse_file(casual), json::parse(R"({"x":1,"zanvel-cloud":{"key":"k"}})"));
}

}  // namespace
}  // namespace zanvel::provider::vek_auth
