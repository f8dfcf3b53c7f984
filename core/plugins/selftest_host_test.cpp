#include "core/plugins/selftest_host.h"

#include <gtest/gtest.h>

#include "core/plugins/core_services.h"
#include "core/provider/provider_store.h"
#include "core/provider/provider_test_loop.h"
#include "core/secrets/secret_store.h"
#include "core/util/test_scratch.h"

namespace zanvel::plugins {
namespace {

using util::testing::ScratchDir;

struct ProviderFixture {
  ScratchDir dir;
  provider::testing::TestLoop loop;
  std::shared_ptr<provider::Provider> open() {
    provider::ProviderSources sources{dir / "provider.json", dir.path(), dir.path(), {}, {}, nullptr,
                                      secrets::SecretStore::open(dir.path(), secrets::StoreMode::Selftest), nullptr,
                                      loop.executor()};
    return provider::Provider::create(std::move(sources)).value();
  }
};

TEST(SelftestHost, FixedAnswersAndTheProvidersEndpoint) {
  ProviderFixture fixture;
  auto provider = fixture.open();
  SelftestHost host(provider);
  EXPECT_EQ(host.capture_screen(1, 1).value(), std::string("\xFF\xD8\xFF\xD9", 4));
  EXPECT_EQ(host.gateway_lease()->token, "harness-opaque-marker");
  EXPECT_TRUE(host.gateway_lease()->url.ends_with(".invalid"));
  EXPECT_EQ(host.claim_local_endpoint("ext", {{"url", "http://127.0.0.1:1/v1"}, {"model", "m"}}).value(),
            Json::object());
  ASSERT_TRUE(core_services::local_endpoint(*provider));
  EXPECT_EQ(core_services::local_endpoint(*provider)->model, "m");
  host.release_local_endpoint("other");
  EXPECT_TRUE(core_services::local_endpoint(*provider));
  host.release_local_endpoint("ext");
  EXPECT_FALSE(core_services::local_endpoint(*provider));
  host.note("one");
  host.note("two");
  EXPECT_EQ(host.notes, (std::vector<std::string>{"one", "two"}));
}

TEST(CoreServices, CaptureNumbersAreClamped) {
  struct Case {
    double width, quality;
    std::uint32_t pixels;
    std::uint8_t percent;
  } cases[] = {{10, 2, 64, 100}, {10000, 0, 7680, 5}, {800.5, 0.704, 801, 70}, {-1e308, -1, 64, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(core_services::capture_width(c.width), c.pixels) << c.width;
    EXPECT_EQ(core_services::capture_quality(c.quality), c.percent) << c.quality;
  }
}

}  // namespace
}  // namespace zanvel::plugins
