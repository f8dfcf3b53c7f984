// The onboarding's core self-tests: "onboarding" (the saved progress and the one language line
// of the core memory), "zanvel-onboarding" (the first-run flow driven on view states, the
// interview's memory notes and the language settings) and "voice-preview" (every built-in clip
// is a playable M4A). Each runs as one task on the harness's scratch home.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/onboarding/state.h"
#include "core/selftest/context.h"

namespace zanvel::onboarding::selftest {

boost::asio::awaitable<bool> onboarding_progress_test(::zanvel::selftest::SelftestContext context);
boost::asio::awaitable<bool> zanvel_onboarding_test(::zanvel::selftest::SelftestContext context);
boost::asio::awaitable<bool> voice_preview_test(::zanvel::selftest::SelftestContext context);

struct MarkerRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// The state's tour after the microphone check: hello, notice, interview, model path, text mode,
// win-back, every global step read back, the marker box and the reset.
bool check_tour_states(OnboardingState& state);
std::vector<std::string> fixture_mic_names();
// A box centred on `rect`, 20 to 30 wide (a quarter of the width) and 16 to 22 high (0.65 of it).
MarkerRect centered_marker_rect(const MarkerRect& rect);

}  // namespace zanvel::onboarding::selftest
