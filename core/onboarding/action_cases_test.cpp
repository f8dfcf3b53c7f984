// The action cases shared with the onboarding page: the core's rules give every expected key.
#include <fstream>

#include <gtest/gtest.h>

#include "build_paths.h"

#include "core/json/reader.h"
#include "core/onboarding/ports_double_for_tests.h"

namespace zanvel::onboarding {
namespace {

nlohmann::ordered_json load_cases() {
  std::ifstream file(std::string(ZANVEL_SOURCE_DIR) + "/testing/onboarding/action_cases.json");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto parsed = json::parse_ordered(text);
  if (!parsed) ADD_FAILURE() << parsed.error().to_string();
  return parsed ? *parsed : nlohmann::ordered_json();
}

OnboardingState start_state(const nlohmann::ordered_json& patch) {
  nlohmann::ordered_json whole = state_json(OnboardingState{});
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    EXPECT_TRUE(whole.contains(it.key())) << "no state key " << it.key();
    whole[it.key()] = it.value();
  }
  auto read = json::read_record<OnboardingState>(whole);
  EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().to_string());
  return read ? *read : OnboardingState{};
}

void apply(OnboardingState& state, const nlohmann::ordered_json& value, RecordingPorts& ports) {
  auto action = read_action(value);
  ASSERT_TRUE(action.has_value()) << value.dump() << ": " << action.error();
  (void)apply_to_state(state, *action, ports);
}

TEST(OnboardingActionCases, CoreRulesGiveEveryExpectedKey) {
  const auto table = load_cases();
  ASSERT_TRUE(table.contains("cases"));
  ASSERT_FALSE(table["cases"].empty());
  for (const auto& c : table["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    OnboardingState state = start_state(c.value("state", nlohmann::ordered_json::object()));
    RecordingPorts ports;
    for (const auto& before : c.value("before", nlohmann::ordered_json::array())) apply(state, before, ports);
    apply(state, c["action"], ports);
    const auto after = state_json(state);
    for (auto it = c["expect"].begin(); it != c["expect"].end(); ++it) {
      ASSERT_TRUE(after.contains(it.key())) << it.key();
      EXPECT_EQ(after[it.key()], it.value()) << it.key();
    }
  }
}

}  // namespace
}  // namespace zanvel::onboarding
