#include "core/release/version.h"

#include <optional>

#include <gtest/gtest.h>

namespace zanvel::release {
namespace {

TEST(ReleaseVersion, VersionTextsParseOnlyAsThreeNumbers) {
  struct Case {
    const char* text;
    std::optional<SemanticVersion> version;
  };
  const Case cases[] = {
      {"0.1.7", SemanticVersion{0, 1, 7}}, {"12.0.30", SemanticVersion{12, 0, 30}},
      {"0.1", std::nullopt},               {"0.1.7-beta", std::nullopt},
      {"0..7", std::nullopt},              {"a.b.c", std::nullopt},
      {"", std::nullopt},                  {"1.2.3.4", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = parse_version(c.text);
    EXPECT_EQ(parsed.has_value(), c.version.has_value()) << c.text;
    if (parsed && c.version) {
      EXPECT_EQ(*parsed, *c.version) << c.text;
    }
  }
}

TEST(ReleaseVersion, TheRunningVersionParses) { EXPECT_TRUE(parse_version(kVersionText).has_value()); }

}  // namespace
}  // namespace zanvel::release
