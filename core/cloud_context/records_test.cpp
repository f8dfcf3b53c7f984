#include "core/cloud_context/records.h"

#include <gtest/gtest.h>

#include "core/cloud_context/account_id.h"
#include "core/util/base64.h"
#include "core/util/crypto.h"

namespace zanvel::cloud_context {
namespace {

const std::string kKey(32, '\x07');

TEST(SealedRecords, OpenOnlyWithTheSameKeyAndAssociatedText) {
  auto first = seal_record(kKey, "hello", "alice|core");
  auto second = seal_record(kKey, "hello", "alice|core");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(open_record(kKey, *first, "alice|core"), "hello");
  EXPECT_EQ(open_record(kKey, *second, "alice|core"), "hello");

  const auto failure = [](const auto& result) { return result ? std::string("opened") : result.error().message(); };
  EXPECT_EQ(failure(open_record(kKey, *first, "bob|core")), "could not open cloud record: AES-GCM authentication failed");
  EXPECT_EQ(failure(open_record(std::string(32, 'x'), *first, "alice|core")),
            "could not open cloud record: AES-GCM authentication failed");
  const std::string short_text = util::base64_decode(*first)->substr(0, 27);
  EXPECT_EQ(failure(open_record(kKey, util::base64_encode(short_text), "a")), "could not open cloud record: ciphertext too short");
  EXPECT_EQ(seal_record(std::string(31, 'k'), "x", "a").error().message(), "could not seal cloud record: invalid AES key");

  auto empty = seal_record(kKey, "", "a|b");
  ASSERT_TRUE(empty);
  EXPECT_EQ(util::base64_decode(*empty)->size(), 28u);
  EXPECT_EQ(open_record(kKey, *empty, "a|b"), "");
}

TEST(RecordUpserts, KeyOrderDoesNotChangeThePlaintextOrTheFingerprint) {
  const auto items = record_upserts({{"a", nlohmann::json::parse(R"({"b":1,"a":[true]})")},
                                     {"b", nlohmann::json::parse(R"({"a":[true],"b":1})")}});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].plaintext, R"({"a":[true],"b":1})");
  EXPECT_EQ(items[0].plaintext, items[1].plaintext);
  EXPECT_EQ(items[0].fingerprint, util::sha256_hex(items[0].plaintext));
  EXPECT_FALSE(items[0].delete_after);
}

std::string jwt(std::string_view payload) { return "h." + util::base64_encode(payload, util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded) + ".s"; }

TEST(AccountIdFromToken, TestIdentitiesAndTokenClaims) {
  struct Case {
    std::string token;
    std::optional<std::string> id;
  };
  const std::vector<Case> cases = {
      {"test:alice:alice@example.org", "alice"},
      {"test:alice", "alice"},
      {"test::alice@example.org", std::nullopt},
      {"test", std::nullopt},
      {"tester:alice:x", std::nullopt},
      {jwt(R"({"sub":"s1"})"), "s1"},
      {jwt(R"({"user_id":"u1","sub":"s1"})"), "u1"},
      {jwt(R"({"user_id":"","sub":"s1"})"), std::nullopt},
      {jwt(R"({"user_id":5,"sub":"s1"})"), std::nullopt},
      {jwt(R"({})"), std::nullopt},
      {jwt(R"(["sub"])"), std::nullopt},
      {jwt("not json"), std::nullopt},
      {"h." + util::base64_encode(R"({"sub":"s1"})", util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded) + "=.s", std::nullopt},
      {"h." + util::base64_encode(R"({"sub":"s1"})", util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded), std::nullopt},
      {jwt(R"({"sub":"s1"})") + ".x", std::nullopt},
  };
  for (const auto& c : cases) {
    auto id = account_id_from_token(c.token);
    if (c.id) {
      EXPECT_EQ(id, *c.id) << c.token;
    } else {
      ASSERT_FALSE(id) << c.token;
      EXPECT_EQ(id.error().message(), "could not read the Zanvel account id");
    }
  }
}

TEST(CloudContextErrors, MessagesCarryTheirCause) {
  EXPECT_EQ(CloudContextError(CloudContextErrorKind::NotConfigured).message(), "cloud context is not configured");
  EXPECT_EQ(CloudContextError::serialization("bad").message(), "cloud context serialization failed: bad");
  EXPECT_EQ(CloudContextError::account(account::AccountError::service_error(409, "busy")).message(),
            "cloud context account error: " + account::AccountError::service_error(409, "busy").message());
  EXPECT_EQ(CloudContextError::attestation(cloud::CloudError(cloud::CloudErrorKind::WrapFailed)).message(),
            "cloud context attestation error: could not wrap the key for the sealed server");
  EXPECT_TRUE(is_service_status(CloudContextError::account(account::AccountError::service_error(409, "x")), 409));
  EXPECT_FALSE(is_service_status(CloudContextError::account(account::AccountError::service_error(500, "x")), 409));
  EXPECT_FALSE(is_service_status(CloudContextError::io("x"), 409));
}

}  // namespace
}  // namespace zanvel::cloud_context
