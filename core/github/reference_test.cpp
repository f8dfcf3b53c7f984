#include "core/github/reference.h"

#include <gtest/gtest.h>

namespace zanvel::github::read {
namespace {

TEST(GitHubReference, AcceptsTheShortFormAndWebAddressesOnly) {
  struct Case {
    std::string text;
    std::optional<std::pair<std::string, std::uint64_t>> accepted;
  };
  const std::string long_name(100, 'a');
  const std::vector<Case> cases{
      {"acme/app#42", {{"acme/app", 42}}},
      {"https://github.com/acme/app/pull/42/files", {{"acme/app", 42}}},
      {"github.com/acme/app/issues/7", {{"acme/app", 7}}},
      {"https://www.github.com/acme/app/issues/7", {{"acme/app", 7}}},
      {"HTTPS://WWW.GITHUB.COM/acme/app/issues/7", {{"acme/app", 7}}},
      {"  acme/app#007 ", {{"acme/app", 7}}},
      {"acme/app#+7", {{"acme/app", 7}}},
      {"acme//app#7", {{"acme/app", 7}}},
      {"acme/app/pulls/3", {{"acme/app", 3}}},
      {"Acme.Co/my_app-2#1", {{"Acme.Co/my_app-2", 1}}},
      {long_name + "/" + long_name + "#1", {{long_name + "/" + long_name, 1}}},
      {"acme#4", std::nullopt},
      {"nonsense", std::nullopt},
      {"acme/app#", std::nullopt},
      {"acme/app#x1", std::nullopt},
      {"acme/app#-1", std::nullopt},
      {"acme/app#18446744073709551616", std::nullopt},
      {"https://github.com/acme/app/pull/42#discussion", std::nullopt},
      {"https://github.com/acme/app/Pull/42", std::nullopt},
      {"https://github.com/acme/app/commit/42", std::nullopt},
      {"https://example.com/acme/app/issues/7", std::nullopt},
      {"github.com/acme/app", std::nullopt},
      // owner and name go into API paths: only GitHub's own characters
      {"../app#1", std::nullopt},
      {"acme/..#1", std::nullopt},
      {"./app#1", std::nullopt},
      {"acme/app?x=1#1", std::nullopt},
      {"acme/a%2Fb#1", std::nullopt},
      {"ac me/app#1", std::nullopt},
      {"acme/\xC3\xA4pp#1", std::nullopt},
      {long_name + "a/app#1", std::nullopt},
      {"https://github.com/acme/../issues/7", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = parse_ref(c.text, "github.com");
    if (!c.accepted) {
      EXPECT_FALSE(got) << c.text;
      continue;
    }
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(got->repo, c.accepted->first) << c.text;
    EXPECT_EQ(got->number, c.accepted->second) << c.text;
  }
}

}  // namespace
}  // namespace zanvel::github::read
