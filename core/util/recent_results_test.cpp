#include "core/util/recent_results.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zanvel::util {
namespace {

TEST(RecentResults, ComputesAKeyOnceWhileItIsAmongTheLastFew) {
  RecentResults<std::string, 2> recent;
  std::vector<std::string> computed;
  auto upper = [&computed](std::string_view key) {
    computed.emplace_back(key);
    return std::string(key) + "!";
  };
  EXPECT_EQ(recent.get("a", upper), "a!");
  EXPECT_EQ(recent.get("b", upper), "b!");
  EXPECT_EQ(recent.get("a", upper), "a!");
  EXPECT_EQ(recent.get("c", upper), "c!");  // takes the place of "a", the oldest
  EXPECT_EQ(recent.get("b", upper), "b!");
  EXPECT_EQ(recent.get("a", upper), "a!");
  EXPECT_EQ(computed, (std::vector<std::string>{"a", "b", "c", "a"}));
}

TEST(RecentResults, AnEmptyKeyIsAKeyLikeAnyOther) {
  RecentResults<int, 2> recent;
  int calls = 0;
  auto count = [&calls](std::string_view key) {
    ++calls;
    return static_cast<int>(key.size()) + 10;
  };
  EXPECT_EQ(recent.get("", count), 10);
  EXPECT_EQ(recent.get("", count), 10);
  EXPECT_EQ(calls, 1);
}

TEST(RecentResults, AFailedComputationKeepsNothingForItsKey) {
  RecentResults<int, 2> recent;
  EXPECT_THROW(recent.get("k", [](std::string_view) -> int { throw std::runtime_error("no"); }), std::runtime_error);
  EXPECT_EQ(recent.get("k", [](std::string_view) { return 7; }), 7);
}

}  // namespace
}  // namespace zanvel::util
