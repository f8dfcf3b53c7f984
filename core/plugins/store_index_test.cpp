#include "core/plugins/store_index.h"

#include <gtest/gtest.h>

#include "core/updater/release_fixture.h"
#include "core/util/test_scratch.h"

namespace zanvel::plugins::store {
namespace {

using namespace std::chrono_literals;

std::string signed_document(std::uint64_t version, std::string_view expires = "2999-01-01T00:00:00Z") {
  return fmt::format(R"({{"extensions":[["echo","Echo","A","S","1.0.0","u","h",["echo_say"]]],"version":{},"expires":"{}"}})",
                     version, expires);
}

class IndexTrustTest : public ::testing::Test {
 protected:
  std::expected<StoreIndex, PluginError> verify(const std::string& document, std::optional<std::string> signature = {},
                                                std::optional<std::string> key = {}) {
    return verify_index(scratch_.path(), document, signature.value_or(signer_.sign(document)),
                        key.value_or(signer_.public_key()), std::chrono::system_clock::now());
  }

  util::testing::ScratchDir scratch_;
  updater::Ed25519KeyPair signer_ = updater::throwaway_key_pair().value();
};

TEST_F(IndexTrustTest, SignatureIsCheckedOverTheExactBytesBeforeParsing) {
  const std::string document = signed_document(1);
  const auto good = verify(document);
  ASSERT_TRUE(good.has_value()) << good.error().to_string();

  std::string flipped = document;
  flipped[flipped.find("Echo")] = 'e';
  const auto other_key = updater::throwaway_key_pair().value();
  std::string signature = signer_.sign(document);
  struct Case {
    std::string name;
    std::expected<StoreIndex, PluginError> result;
    std::string message;
  };
  const Case cases[] = {
      {"flipped byte", verify(flipped, signature), "signature verification failed: Ed25519 signature verification failed"},
      {"wrong key", verify(document, signature, other_key.public_key()),
       "signature verification failed: Ed25519 signature verification failed"},
      {"63 bytes", verify(document, signature.substr(0, 63)),
       "signature verification failed: expected 64-byte Ed25519 signature, got 63 bytes"},
      {"not JSON but signed", verify("{nope"), "invalid store index JSON: key must be a string at line 1 column 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.result.has_value());
    EXPECT_EQ(c.result.error().to_string(), c.message);
  }
  const auto no_key = verify_index(scratch_.path(), document, signature, std::nullopt, std::chrono::system_clock::now());
  ASSERT_FALSE(no_key.has_value());
  EXPECT_EQ(no_key.error().kind, PluginErrorKind::SignatureInvalid);
}

TEST_F(IndexTrustTest, VersionNeverGoesBackAndExpiredIndexesAreRefused) {
  const auto first = verify(signed_document(5));
  ASSERT_TRUE(first.has_value()) << first.error().to_string();
  EXPECT_EQ(highest_seen_version(scratch_.path()).value(), 5u);
  EXPECT_TRUE(verify(signed_document(5)).has_value());

  const auto older = verify(signed_document(4));
  ASSERT_FALSE(older.has_value());
  EXPECT_EQ(older.error().to_string(), "invalid store index JSON: index version 4 is older than version 5 seen before");

  const auto expired = verify(signed_document(6, "2000-01-01T00:00:00Z"));
  ASSERT_FALSE(expired.has_value());
  EXPECT_EQ(expired.error().to_string(), "invalid store index JSON: the index has expired");
  EXPECT_EQ(highest_seen_version(scratch_.path()).value(), 5u);

  const auto newer = verify(signed_document(7));
  ASSERT_TRUE(newer.has_value());
  ASSERT_EQ(newer->extensions.size(), 1u);
  EXPECT_EQ(newer->extensions[0].tools, std::vector<std::string>{"echo_say"});
  EXPECT_EQ(highest_seen_version(scratch_.path()).value(), 7u);

  for (std::string bad : {R"({"extensions":[],"version":1.5,"expires":"2999-01-01T00:00:00Z"})",
                          R"({"extensions":[],"version":-1,"expires":"2999-01-01T00:00:00Z"})",
                          R"({"extensions":[],"expires":"2999-01-01T00:00:00Z"})",
                          R"({"extensions":[],"version":8,"expires":"2999-01-01T00:00:00+02:00"})"}) {
    EXPECT_EQ(verify(bad).error().kind, PluginErrorKind::InvalidIndex) << bad;
  }
}

TEST_F(IndexTrustTest, UnreadableStateIsKeptAsideNotWrittenOver) {
  const auto state = scratch_.write("plugins/store-state.json", "{broken");
  EXPECT_EQ(highest_seen_version(scratch_.path()).value(), 0u);
  EXPECT_FALSE(std::filesystem::exists(state));
  bool kept = false;
  for (const auto& entry : std::filesystem::directory_iterator(scratch_ / "plugins")) {
    if (entry.path().filename().string().starts_with("store-state.json.bad-")) kept = true;
  }
  EXPECT_TRUE(kept);
}

TEST(IndexKey, OverrideMustBeSixtyFourHexDigits) {
  const std::string hex = "aa" + std::string(60, '0') + "0f";
  const auto key = index_public_key(hex, "");
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(*key, "\xaa" + std::string(30, '\0') + "\x0f");
  EXPECT_FALSE(index_public_key(hex.substr(1), "").has_value());
  EXPECT_FALSE(index_public_key(hex.substr(2) + "zz", "").has_value());
  EXPECT_FALSE(index_public_key(std::nullopt, "").has_value());
}

TEST(IndexParse, WholeIndexOrTheFirstProblem) {
  struct Case {
    std::string document;
    std::optional<std::size_t> listings;
    std::string error;
  };
  const Case cases[] = {
      {R"({"extensions":[]})", 0, ""},
      {R"( [[]] )", 0, ""},
      {R"({"extensions":[],"note":{"deep":[1,{"x":null}]}})", 0, ""},
      {R"({})", std::nullopt, "invalid store index JSON: missing field `extensions` at line 1 column 2"},
      {R"([])", std::nullopt, "invalid store index JSON: invalid length 0, expected struct StoreIndex with 1 element at line 1 column 2"},
      {R"({"extensions":[]} {"extensions":[]})", std::nullopt, "invalid store index JSON: trailing characters at line 1 column 19"},
      {"\xEF\xBB\xBF{\"extensions\":[]}", std::nullopt, "invalid store index JSON: expected value at line 1 column 1"},
      {"   ", std::nullopt, "invalid store index JSON: EOF while parsing a value at line 1 column 3"},
      {R"({"extensions":[{"id":"e","name":"n","author":"a","summary":"s","version":"1","url":"u","sha256":"h","sha256":"h","tools":[]}]})",
       std::nullopt, "invalid store index JSON: duplicate field `sha256` at line 1 column 108"},
      {R"({"extensions":[{"id":"e","name":"n","author":"a","summary":"s","version":"1","url":"u","sha256":"h","tools":[],"tick":"yes"}]})",
       std::nullopt, "invalid store index JSON: invalid type: string \"yes\", expected a boolean at line 1 column 123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    const auto index = parse_index(c.document);
    if (c.listings) {
      ASSERT_TRUE(index.has_value()) << index.error().to_string();
      EXPECT_EQ(index->extensions.size(), *c.listings);
    } else {
      ASSERT_FALSE(index.has_value());
      EXPECT_EQ(index.error().to_string(), c.error);
    }
  }
  EXPECT_EQ(parse_index(R"({"extensions":[],"x":)" + std::string(200, '[') + std::string(200, ']') + "}").error().to_string().find("recursion limit exceeded"),
            std::string("invalid store index JSON: ").size());
}

}  // namespace
}  // namespace zanvel::plugins::store
