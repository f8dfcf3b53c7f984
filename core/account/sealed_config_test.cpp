#include "core/account/sealed_config.h"

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"
#include "zanvel/deployment.h"

namespace zanvel::account::config {
namespace {

std::shared_ptr<settings::SettingsStore> settings_with(settings::OverrideMap values) {
  static util::testing::ScratchDir scratch;
  static int opened = 0;
  return std::move(*settings::SettingsStore::open(scratch.folder(std::to_string(++opened)), std::move(values)));
}

// Each service as "<base>|<list or ->".
std::vector<std::string> described(const SealedConfig& config) {
  std::vector<std::string> out;
  for (const auto& service : config.services) {
    out.push_back(std::string(service.base.buffer()) + "|" + (service.list ? std::string(service.list->buffer()) : "-"));
  }
  return out;
}

// "attestationJWKS" in the settings is never read: only a test builder's loopback key set counts.
TEST(SealedConfigTest, ConfiguredAddressesAreSealedOnlyWhenTheirSwitchIsOn) {
  const std::string gateway(deployment::kGatewayUrl), context(deployment::kContextUrl);
  const std::string gateway_list = std::string(deployment::kSealedListBase) + "gateway.txt";
  const std::string context_list = std::string(deployment::kSealedListBase) + "context.txt";
  struct Case {
    settings::OverrideMap settings;
    std::optional<std::string> test_key_set;
    std::vector<std::string> services;
  };
  const Case cases[] = {
      {{}, std::nullopt, {gateway + "|" + gateway_list, context + "|" + context_list}},
      {{{"gatewayURL", "https://gw.example/"}}, std::nullopt, {gateway + "|" + gateway_list, context + "|" + context_list}},
      {{{"gatewayURL", "https://gw.example/"}, {"gatewayDigests", "sha256:x"}},
       std::nullopt,
       {gateway + "|" + gateway_list, "https://gw.example/|-", context + "|" + context_list}},
      {{{"gatewayURL", gateway}, {"gatewayDigests", "sha256:x"}}, std::nullopt,
       {gateway + "|" + gateway_list, context + "|" + context_list}},
      {{{"gatewayURL", "https://gw.example/"}, {"gatewayDigests", " ,\n , "}}, std::nullopt,
       {gateway + "|" + gateway_list, context + "|" + context_list}},
      {{{"contextURL", "ftp://ctx.example/"}, {"contextDigests", "d"}}, std::nullopt,
       {gateway + "|" + gateway_list, context + "|" + context_list}},
      {{{"contextURL", "http://127.0.0.1:9/"}},
       "http://127.0.0.1:8/jwks",
       {gateway + "|" + gateway_list, context + "|" + context_list, "http://127.0.0.1:9/|-"}},
      {{{"contextURL", "http://127.0.0.1:9/"}}, "https://keys.example/jwks",
       {gateway + "|" + gateway_list, context + "|" + context_list}},
      {{{"contextURL", "http://127.0.0.1:9/"}, {"attestationJWKS", "http://127.0.0.1:8/jwks"}}, std::nullopt,
       {gateway + "|" + gateway_list, context + "|" + context_list}},
  };
  for (const auto& c : cases) {
    std::optional<boost::urls::url> key_set;
    if (c.test_key_set) key_set = boost::urls::url(*c.test_key_set);
    auto config = read_sealed_config(*settings_with(c.settings), key_set);
    EXPECT_EQ(described(config), c.services);
    EXPECT_EQ(config.key_set_address.has_value(), c.test_key_set && c.test_key_set->starts_with("http://127.0.0.1"));
  }
}

TEST(SealedConfigTest, ConfiguredServicesCarryTheBuiltInDigestsOfTheirName) {
  auto config = read_sealed_config(*settings_with({{"gatewayURL", "https://gw.example/"}, {"gatewayDigests", "a,b"}}));
  ASSERT_EQ(config.services.size(), 3u);
  EXPECT_EQ(config.services[1].digests, config.services[0].digests);
  EXPECT_FALSE(config.services[1].digests.contains("a"));
}

TEST(SealedConfigTest, NoTrustAnchorsFailsAsSealedConfiguration) {
  auto client = from_json(*settings_with({}), cloud::TrustAnchors());
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().message(), "Sealed cloud configuration failed: could not configure TLS client: no trust anchors");
}

}  // namespace
}  // namespace zanvel::account::config
