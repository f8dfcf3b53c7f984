#include "core/release/release_version.h"

#include <gtest/gtest.h>

namespace zanvel::release {
namespace {

TEST(ReleaseVersionText, ParsesTheGrammarAndNamesTheRightTextOnFailure) {
  struct Good {
    const char* text;
    const char* kept;
    std::optional<std::string> pre;
    std::uint64_t major, minor, patch, revision;
  };
  const Good good[] = {
      {"v1.2.3", "v1.2.3", std::nullopt, 1, 2, 3, 0},
      {"1.2.3.4", "1.2.3.4", std::nullopt, 1, 2, 3, 4},
      {"1.2.3-rc.1+build.5", "1.2.3-rc.1+build.5", "rc.1", 1, 2, 3, 0},
      {"  0.1.7 \t", "0.1.7", std::nullopt, 0, 1, 7, 0},
      {"01.002.3", "01.002.3", std::nullopt, 1, 2, 3, 0},
      {"1.2.3-a-b.c", "1.2.3-a-b.c", "a-b.c", 1, 2, 3, 0},
  };
  for (const Good& c : good) {
    auto parsed = parse_release_version(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->text, c.kept);
    EXPECT_EQ(parsed->pre_release, c.pre) << c.text;
    EXPECT_EQ((std::array{parsed->major, parsed->minor, parsed->patch, parsed->revision}),
              (std::array{c.major, c.minor, c.patch, c.revision}))
        << c.text;
  }
  const std::pair<const char*, const char*> bad[] = {
      {"V1.2.3", "V1.2.3"},       {"1.2", "1.2"},           {" 1.2", " 1.2"},
      {"1.2.3.4.5", "1.2.3.4.5"}, {"1.2.3-", "1.2.3-"},     {"1..2.3", "1..2.3"},
      {".1.2.3", ".1.2.3"},       {" 1.2.3_beta ", "1.2.3_beta"}, {"", ""},
      {"   ", ""},                {"1.2.123456789012345678901", "1.2.123456789012345678901"},
  };
  for (auto [text, error] : bad) {
    auto parsed = parse_release_version(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), error) << text;
  }
}

TEST(ReleaseVersionText, OrdersByPrecedence) {
  const char* chain[] = {"1.2.3-alpha", "1.2.3-alpha.1", "1.2.3-alpha.beta", "1.2.3-beta", "1.2.3-beta.2",
                         "1.2.3-beta.11", "1.2.3-rc.1",  "1.2.3",            "1.2.3.1",    "1.2.4"};
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
    auto lower = parse_release_version(chain[i]);
    auto upper = parse_release_version(chain[i + 1]);
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(compare_versions(*lower, *upper), std::strong_ordering::less) << chain[i] << " < " << chain[i + 1];
    EXPECT_EQ(compare_versions(*upper, *lower), std::strong_ordering::greater) << chain[i + 1];
  }
  const std::pair<const char*, const char*> equal[] = {
      {"1.2.3", "v1.2.3"}, {"1.2.3", "01.2.3"}, {"1.2.3", "1.2.3+abc"}, {"1.2.3", "1.2.3.0"}, {"1.2.3-7", "1.2.3-007"}};
  for (auto [a, b] : equal) {
    EXPECT_EQ(compare_versions(*parse_release_version(a), *parse_release_version(b)), std::strong_ordering::equal)
        << a << " = " << b;
  }
}

}  // namespace
}  // namespace zanvel::release
