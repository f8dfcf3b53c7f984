#include "core/account/addresses.h"

#include <gtest/gtest.h>

#include "zanvel/deployment.h"

#include "core/util/test_scratch.h"

namespace zanvel::account {
namespace {

std::shared_ptr<settings::SettingsStore> settings_with(settings::OverrideMap values) {
  static util::testing::ScratchDir scratch;
  static int opened = 0;
  auto store = settings::SettingsStore::open(scratch.folder(std::to_string(++opened)), std::move(values));
  return std::move(*store);
}

TEST(ServiceAddress, OnlyHttpsOrLoopbackPlainHttpWithoutExtrasPasses) {
  struct Case {
    std::string text;
    bool passes;
  };
  const Case cases[] = {
      {"  https://gw.example/  ", true},
      {"https://gw.example/api", true},
      {"https://gw.example/?x=1", false},
      {"https://gw.example/?", false},
      {"https://gw.example/#top", false},
      {"https://user@gw.example/", false},
      {"https://user:pw@gw.example/", false},
      {"http://gw.example/", false},
      {"http://localhost:8080/", true},
      {"http://127.0.0.1:9/", true},
      {"http://[::1]:9/", true},
      {"http://127.0.0.2/", false},
      {"", false},
      {"   ", false},
      {"gw.example", false},
      {"file:///etc/passwd", false},
      {"https:///path", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_service_address(c.text).has_value(), c.passes) << c.text;
  }
}

TEST(ServiceAddress, AnEmptySettingFallsBackAndBlanksDoNot) {
  auto empty = settings_with({{"gatewayURL", ""}});
  auto fallback = url_or_default(*empty, "gatewayURL", "https://default.example/");
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->buffer(), "https://default.example/");
  EXPECT_FALSE(url_or_default(*settings_with({{"gatewayURL", "   "}}), "gatewayURL", "https://default.example/"));
}

// The built-in address of a build without a deployment is an ".invalid" placeholder: nobody can
// sign in there, whatever the address says after the host.
TEST(ServiceAddress, OnlyARealGatewayOffersASignIn) {
  struct Case {
    std::optional<std::string> gateway;
    provider::CloudSignIn offered;
  };
  const auto built_in = std::string_view(deployment::kGatewayUrl).ends_with(".invalid/")
                            ? provider::CloudSignIn::NotInThisBuild
                            : provider::CloudSignIn::Offered;
  const Case cases[] = {
      {std::nullopt, built_in},
      {"", built_in},
      {"https://gateway.zanvel.invalid/", provider::CloudSignIn::NotInThisBuild},
      {"https://GW.Example.INVALID/", provider::CloudSignIn::NotInThisBuild},
      {"https://invalid/", provider::CloudSignIn::NotInThisBuild},
      {"ftp://gw.example/", provider::CloudSignIn::NotInThisBuild},
      {"https://gw.example/", provider::CloudSignIn::Offered},
      {"https://invalid.example/", provider::CloudSignIn::Offered},
      {"http://127.0.0.1:5/", provider::CloudSignIn::Offered},
  };
  for (const Case& c : cases) {
    settings::OverrideMap values;
    if (c.gateway) values["gatewayURL"] = *c.gateway;
    EXPECT_EQ(cloud_sign_in(*settings_with(values)), c.offered) << c.gateway.value_or("(built-in)");
  }
}

TEST(ServiceAddress, RoutesJoinBelowV1WithOneSlash) {
  struct Case {
    std::string base, route, joined;
  };
  const Case cases[] = {
      {"https://gw.example", "/context/sync", "https://gw.example/v1/context/sync"},
      {"https://gw.example/", "access", "https://gw.example/v1/access"},
      {"https://gw.example/api", "access", "https://gw.example/api/v1/access"},
      {"https://gw.example/api/", "//access", "https://gw.example/api/v1/access"},
  };
  for (const Case& c : cases) {
    auto joined = service_url(c.base, c.route);
    ASSERT_TRUE(joined) << c.base;
    EXPECT_EQ(joined->buffer(), c.joined);
  }
}

TEST(CredentialGuard, OnlyAttestedOrExactlyConfiguredOriginsSeeCredentials) {
  auto store = settings_with({{"gatewayURL", "http://127.0.0.1:8080/api"}});
  std::vector<std::string> attested = {"https://sealed.example/"};
  auto check = [&](std::string_view target) {
    auto url = check_service_address(target);
    EXPECT_TRUE(url) << target;
    return check_credential_target(attested, *url, *store);
  };
  EXPECT_EQ(check("https://sealed.example:443/v1/x").value(), CredentialTarget::Attested);
  EXPECT_EQ(check("https://SEALED.example/v1/x").value(), CredentialTarget::Attested);
  EXPECT_EQ(check("http://127.0.0.1:8080/other").value(), CredentialTarget::ConfiguredUnattested);
  auto other_port = check("http://127.0.0.1:8081/api");
  ASSERT_FALSE(other_port);
  EXPECT_EQ(other_port.error().message(), "Refused to send credentials to unsealed host: 127.0.0.1");
  EXPECT_FALSE(check("https://sealed.example:8443/v1/x"));
  EXPECT_FALSE(check("https://elsewhere.example/"));
}

// Stored values, not overrides: the test changes them between two requests.
TEST(CredentialGuard, AnAddressChangedBetweenTwoRequestsIsSeenByTheNext) {
  auto store = settings_with({});
  const std::vector<std::string> attested = {"https://sealed.example/"};
  const auto target = check_service_address("http://127.0.0.1:8080/v1/x").value();
  ASSERT_TRUE(store->set("gatewayURL", "http://127.0.0.1:8080/"));
  EXPECT_EQ(url_or_default(*store, "gatewayURL", "https://default.example/")->buffer(), "http://127.0.0.1:8080/");
  EXPECT_EQ(check_credential_target(attested, target, *store).value(), CredentialTarget::ConfiguredUnattested);

  ASSERT_TRUE(store->set("gatewayURL", "http://127.0.0.1:9090/"));
  EXPECT_EQ(url_or_default(*store, "gatewayURL", "https://default.example/")->buffer(), "http://127.0.0.1:9090/");
  EXPECT_FALSE(check_credential_target(attested, target, *store));

  ASSERT_TRUE(store->set("gatewayURL", "http://gw.example/"));
  EXPECT_FALSE(url_or_default(*store, "gatewayURL", "https://default.example/"));
  ASSERT_TRUE(store->set("gatewayURL", std::nullopt));
  EXPECT_EQ(url_or_default(*store, "gatewayURL", "https://default.example/")->buffer(), "https://default.example/");
}

// More distinct addresses than a thread keeps parsed, asked again and again in turn.
TEST(ServiceAddress, AnswersStayTheSameWhenAddressesAreAskedAgain) {
  const std::pair<std::string, bool> cases[] = {
      {"https://a.example/", true}, {"http://a.example/", false}, {"https://b.example/", true},
      {"https://b.example/?q", false}, {"http://localhost:1/", true}, {"", false}, {"https://c.example/x", true},
  };
  for (int round = 0; round < 3; ++round) {
    for (const auto& [text, passes] : cases) {
      auto checked = check_service_address(text);
      ASSERT_EQ(checked.has_value(), passes) << text << " in round " << round;
      if (checked) EXPECT_EQ(checked->buffer(), text);
      auto joined = service_url(text, "access");
      ASSERT_TRUE(joined) << text;
      EXPECT_EQ(joined->buffer(), text + (text.ends_with('/') ? "" : "/") + "v1/access");
    }
  }
}

TEST(TestIdentity, StandsInOnlyInTestModeOnPlainLoopbackWithTheTestPrefix) {
  struct Case {
    TestMode mode;
    std::string context_url, identity;
    bool available;
  };
  const Case cases[] = {
      {TestMode::On, "http://127.0.0.1:9/", "test:alice", true},
      {TestMode::Off, "http://127.0.0.1:9/", "test:alice", false},
      {TestMode::On, "https://context.example/", "test:alice", false},
      {TestMode::On, "http://127.0.0.1:9/", "alice", false},
      {TestMode::On, "http://10.0.0.1:9/", "test:alice", false},
  };
  for (const Case& c : cases) {
    auto store = settings_with({{"contextURL", c.context_url}, {"contextTestIdentity", c.identity}});
    EXPECT_EQ(context_test_identity(*store, c.mode).has_value(), c.available) << c.context_url << " " << c.identity;
  }
}

}  // namespace
}  // namespace zanvel::account
