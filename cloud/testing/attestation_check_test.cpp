// The attestation token check against tokens signed with the test attestation key: each claim
// broken in turn, the algorithms that must be refused, key ids, times and nonce entries.
#include "core/cloud/attestation_check.h"

#include <functional>

#include <gtest/gtest.h>
#include <boost/url/parse.hpp>

#include "cloud/testing/attest_routes.h"
#include "core/cloud/key_hash.h"
#include "core/json/writer.h"
#include "core/util/base64.h"
#include "core/util/crypto.h"
#include "zanvel/deployment.h"

namespace zanvel::cloud::testing {
namespace {

using Json = nlohmann::json;

constexpr std::int64_t kTicksTo1970 = 116444736000000000;
constexpr std::int64_t kNow = 1'800'000'000;
const std::string kDigest = "sha256:" + std::string(64, 'd');
const std::string kNonce = "nonce-0123456789";
const std::string kTlsHash = pin::hash_text("tls key");
const std::string kServerKey = "server key der";
const std::string kHeader = R"({"alg":"RS256","kid":"k1"})";

Json good_claims() {
  return Json{{"iss", deployment::kAttestationIssuer},
              {"aud", "https://gw.example/api"},
              {"exp", kNow + 600},
              {"swname", "CONFIDENTIAL_SPACE"},
              {"dbgstat", "disabled-since-boot"},
              {"submods", {{"container", {{"image_digest", kDigest}}}}},
              {"eat_nonce", {kNonce, kTlsHash, pin::hash_text(kServerKey)}}};
}

class AttestationCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = attestation_keys().value();
    auto key_set = Json::parse(keys_.key_set);
    for (const auto& key : key_set["keys"]) jwks_.push_back(jwk_from_json(nlohmann::ordered_json(key)).value());
    service_.base = boost::urls::url(boost::urls::parse_absolute_uri("https://gw.example/api/").value());
    digests_ = {kDigest};
  }

  std::string token(const Json& claims, const std::string& header = kHeader) {
    return signed_token(keys_.signing_key.get(), header, json::write_compact(claims)).value();
  }

  std::expected<std::string, CloudError> check(std::string text, std::int64_t now = kNow) {
    AttestationInput input{std::move(text), kNonce, &service_, &digests_, jwks_, kTlsHash, kServerKey,
                           kTicksTo1970 + now * 10'000'000};
    return attest::check_attestation_token(input);
  }

  AttestationKeys keys_;
  std::vector<Jwk> jwks_;
  SealedService service_;
  std::set<std::string> digests_;
};

TEST_F(AttestationCheckTest, AGoodTokenGivesItsDigest) { EXPECT_EQ(check(token(good_claims())), kDigest); }

TEST_F(AttestationCheckTest, EachBrokenClaimIsRefusedWithItsReason) {
  const std::pair<std::function<void(Json&)>, CloudErrorKind> cases[] = {
      {[](Json& c) { c["exp"] = kNow; }, CloudErrorKind::TokenExpired},
      {[](Json& c) { c["exp"] = std::to_string(kNow + 600); }, CloudErrorKind::TokenExpired},
      {[](Json& c) { c.erase("exp"); }, CloudErrorKind::TokenExpired},
      {[](Json& c) { c["nbf"] = kNow + 61; }, CloudErrorKind::TokenNotYetValid},
      {[](Json& c) { c["iss"] = "https://attacker.example"; }, CloudErrorKind::WrongIssuer},
      {[](Json& c) { c["aud"] = "https://other.example/api"; }, CloudErrorKind::WrongAudience},
      {[](Json& c) { c["aud"] = Json::array({"https://gw.example/api", 5}); }, CloudErrorKind::WrongAudience},
      {[](Json& c) { c["swname"] = "GCE"; }, CloudErrorKind::WrongSoftwareName},
      {[](Json& c) { c["dbgstat"] = "enabled"; }, CloudErrorKind::DebugEnabled},
      {[](Json& c) { c["submods"]["container"]["image_digest"] = "sha256:" + std::string(64, 'e'); },
       CloudErrorKind::UnreleasedDigest},
      {[](Json& c) { c.erase("submods"); }, CloudErrorKind::UnreleasedDigest},
      {[](Json& c) { c["eat_nonce"] = Json::array({kNonce, kTlsHash}); }, CloudErrorKind::NonceMismatch},
      {[](Json& c) { c["eat_nonce"].push_back("extra"); }, CloudErrorKind::NonceMismatch},
      {[](Json& c) { c["eat_nonce"][0] = "other nonce"; }, CloudErrorKind::NonceMismatch},
      {[](Json& c) { c["eat_nonce"][1] = pin::hash_text("another tls key"); }, CloudErrorKind::NonceMismatch},
  };
  for (const auto& [change, kind] : cases) {
    Json claims = good_claims();
    change(claims);
    auto checked = check(token(claims));
    ASSERT_FALSE(checked) << claims.dump();
    EXPECT_EQ(checked.error().kind(), kind) << claims.dump();
  }
}

TEST_F(AttestationCheckTest, AcceptedEdgesOfTimeAndAudience) {
  const std::function<void(Json&)> cases[] = {
      [](Json& c) { c["nbf"] = kNow + 60; },
      [](Json& c) { c["aud"] = "https://gw.example/api/"; },
      [](Json& c) { c["aud"] = Json::array({"x", "https://gw.example/api"}); },
      [](Json& c) { c["exp"] = kNow + 0.5; },
  };
  for (const auto& change : cases) {
    Json claims = good_claims();
    change(claims);
    EXPECT_TRUE(check(token(claims))) << claims.dump();
  }
}

TEST_F(AttestationCheckTest, OnlyRs256WithAKnownKeyAndAnIntactSignaturePasses) {
  const std::string claims = json::write_compact(good_claims());
  const std::string body = util::base64_encode(claims, util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded);
  const std::pair<std::string, CloudErrorKind> cases[] = {
      {util::base64_encode(R"({"alg":"none"})", util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded) + "." + body + ".", CloudErrorKind::UnsupportedAlgorithm},
      {token(good_claims(), R"({"alg":"HS256","kid":"k1"})"), CloudErrorKind::UnsupportedAlgorithm},
      {token(good_claims(), R"({"kid":"k1"})"), CloudErrorKind::UnsupportedAlgorithm},
      {token(good_claims(), R"({"alg":"RS256","kid":"k9"})"), CloudErrorKind::UnknownKeyId},
      {token(good_claims()) + ".x", CloudErrorKind::MalformedToken},
      {util::base64_encode(kHeader, util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded) + "." + util::base64_encode("[1]", util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded) + ".AAAA", CloudErrorKind::MalformedToken},
      {"no-dots", CloudErrorKind::MalformedToken},
  };
  for (const auto& [text, kind] : cases) {
    auto checked = check(text);
    ASSERT_FALSE(checked) << text;
    EXPECT_EQ(checked.error().kind(), kind) << text;
  }
  std::string tampered = token(good_claims());
  char& first_signature_char = tampered[tampered.rfind('.') + 1];
  first_signature_char = first_signature_char == 'A' ? 'B' : 'A';
  EXPECT_EQ(check(tampered).error().kind(), CloudErrorKind::InvalidSignature);
}

TEST_F(AttestationCheckTest, ATokenWithoutKeyIdTriesEveryRsaKey) {
  jwks_.insert(jwks_.begin(), Jwk{"RSA", "k0", jwks_[0].e, jwks_[0].e});
  EXPECT_TRUE(check(token(good_claims(), R"({"alg":"RS256"})")));
  jwks_.erase(jwks_.begin() + 1);
  EXPECT_EQ(check(token(good_claims(), R"({"alg":"RS256"})")).error().kind(), CloudErrorKind::InvalidSignature);
}

TEST_F(AttestationCheckTest, WithoutATlsKeyTheSecondEntryIsTheHashOfNothing) {
  Json claims = good_claims();
  claims["eat_nonce"] = Json::array({kNonce, pin::hash_text("")});
  AttestationInput input{token(claims), kNonce, &service_, &digests_, jwks_, std::nullopt, std::nullopt,
                         kTicksTo1970 + kNow * 10'000'000};
  EXPECT_EQ(attest::check_attestation_token(input), kDigest);
}

}  // namespace
}  // namespace zanvel::cloud::testing
