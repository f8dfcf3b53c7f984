#include "core/cloud/pin_state.h"

#include <gtest/gtest.h>

namespace zanvel::cloud {
namespace {

const CloudError kUnreleased(CloudErrorKind::UnreleasedDigest);

TEST(PinStateTest, TheFirstUnreleasedDigestTellsEachListenerOnceAndMarksTheHost) {
  PinState state;
  std::vector<std::string> told;
  state.add_update_listener([&](const std::string& host) { told.push_back("a:" + host); });
  state.add_update_listener([&](const std::string& host) { told.push_back("b:" + host); });
  record_attestation_outcome(state, std::string("gw.example"), kUnreleased);
  record_attestation_outcome(state, std::string("other.example"), kUnreleased);
  EXPECT_EQ(told, (std::vector<std::string>{"a:gw.example", "b:gw.example"}));
  EXPECT_TRUE(pin::requires_update(state, "GW.Example"));
  EXPECT_TRUE(pin::requires_update(state, "other.example"));
}

TEST(PinStateTest, OnlyASuccessClearsTheHost) {
  PinState state;
  record_attestation_outcome(state, std::string("gw.example"), kUnreleased);
  record_attestation_outcome(state, std::string("gw.example"), CloudError(CloudErrorKind::NonceMismatch));
  EXPECT_TRUE(pin::requires_update(state, "gw.example"));
  record_attestation_outcome(state, std::string("gw.example"), std::nullopt);
  EXPECT_FALSE(pin::requires_update(state, "gw.example"));
}

TEST(PinStateTest, AListenerAddedAfterTheFirstNoticeIsNeverCalled) {
  PinState state;
  record_attestation_outcome(state, std::string("::1"), kUnreleased);
  bool called = false;
  state.add_update_listener([&](const std::string&) { called = true; });
  record_attestation_outcome(state, std::string("::1"), kUnreleased);
  EXPECT_FALSE(called);
  EXPECT_TRUE(pin::requires_update(state, "[::1]"));
}

}  // namespace
}  // namespace zanvel::cloud
