#include "app/shell/managed_states.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace zanvel::shell {
namespace {

struct Counter {
  int value = 0;
};

TEST(ManagedStates, FirstRegistrationWinsAndLookupIsByType) {
  ManagedStates states;
  EXPECT_EQ(states.get<Counter>(), nullptr);
  auto first = std::make_shared<Counter>(Counter{1});
  EXPECT_TRUE(states.manage(first));
  EXPECT_FALSE(states.manage(std::make_shared<Counter>(Counter{2})));
  EXPECT_EQ(states.get<Counter>(), first);
  EXPECT_EQ(states.get<std::string>(), nullptr);

  auto made = states.get_or_manage<std::string>([] { return new std::string("made"); });
  EXPECT_EQ(*made, "made");
  auto again = states.get_or_manage<std::string>([] { return new std::string("other"); });
  EXPECT_EQ(again, made);
}

}  // namespace
}  // namespace zanvel::shell
