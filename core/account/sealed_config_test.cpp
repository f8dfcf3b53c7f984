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

TEST(SealedConfigTest, ConfiguredAddressesAreSealedOnlyWhenTheirSwitchIsOn) {
  const std::string gateway(deployment::kGatewayUrl), context(deployment::kContextUrl);
  const std::string gateway_list = std::string(deployment::kSealedListBase) + "gateway.txt";
  const std::string context_list = std::string(deployment::kSealedListBase) + "context.txt";
  struct Case {
    settings::OverrideMap settings;
    TestMode mode;
    std::vector<std::string> services;
  };
  const Case cases[] = {
      {{}, TestMode::Off, {gateway + "|" + gateway_list, context + "|" + context_list}},
      {{{"gatewayURL", "https://gw.example/"}}, TestMode::Off, {gateway + "|" + gateway_list, context + "|" + context_list}},
      {{{"gatewayURL", "https://gw.example/"}, {"gatewayDigests", "sha256:x"}},
       TestMode::Off,
       {gateway + "|" + gateway_list, "https://gw.example/|-", context + "|" + context_list}},
      {{{"gatewayURL", gateway}, {"gatewayDigests", "sha256:x"}}, TestMode::Off,
       {gateway + "|" + gateway_list, context + "|" + context_list}},
      {{{"gatewayURL", "https://gw.example/"}, {"gatewayDigests", " ,\n , "}}, TestMode::Off,
       {gateway + "|" + gateway_list, context + "|" + context_list}},
      {{{"contextURL", "ftp://ctx.example/"}, {"contextDigests", "d"}}, TestMode::Off,
       {gateway + "|" + gateway_list, context + "|" + context_list}},
      {{{"contextURL", "http://127.0.0.1:9/"}, {"attestationJWKS", "http://127.0.0.1:8/jwks"}},
       TestMode::On,
       {gateway + "|" + gateway_list, context + "|" + context_list, "http://127.0.0.1:9/|-"}},
      {{{"contextURL", "http://127.0.0.1:9/"}, {"attestationJWKS", "http://127.0.0.1:8/jwks"}}, TestMode::Off,
       {gateway + "|" + gateway_list, context + "|" + context_list}},
  };
  for (const auto& c : cases) {
    auto config = read_sealed_config(*settings_with(c.settings), c.mode);
    EXPECT_EQ(described(config), c.services);
    EXPECT_EQ(config.key_set_address.has_value(), c.mode == TestMode::On);
  }
}

TEST(SealedConfigTest, ConfiguredServicesCarryTheBuiltInDigestsOfTheirName) {
  auto config = read_sealed_config(*settings_with({{"gatewayURL", "https://gw.example/"}, {"gatewayDigests", "a,b"}}),
                                   TestMode::Off);
  ASSERT_EQ(config.services.size(), 3u);
  EXPECT_EQ(config.services[1].digests, config.services[0].digests);
  EXPECT_FALSE(config.services[1].digests.contains("a"));
}

TEST(SealedConfigTest, NoTrustAnchorsFailsAsSealedConfiguration) {
  auto client = from_json(*settings_with({}), TestMode::Off, cloud::TrustAnchors());
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().message(), "Sealed cloud configuration failed: could not configure TLS client: no trust anchors");
}

}  // namespace
}  // namespace zanvel::account::config
