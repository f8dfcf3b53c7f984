#include "core/agent/talk_gesture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zanvel::agent {
namespace {

using desktop::TalkKeyKind;

// A script is tokens of a kind letter, a time in ms and, for presses, a route letter:
// "P0v" press at 0 ms in Voice, "R300" release, "O350" other key, "T849" tick.
// The result lists every gesture as "name@ms", in order.
std::string play(const std::string& script) {
  GestureMachine machine;
  const auto origin = runtime::Clock::time_point{} + std::chrono::hours(1);
  std::istringstream tokens(script);
  std::string token;
  std::string out;
  auto emit = [&](TalkGesture gesture, int ms) {
    out += (out.empty() ? "" : " ") + std::string(gesture_name(gesture)) + "@" + std::to_string(ms);
  };
  while (tokens >> token) {
    const int ms = std::stoi(token.substr(1));
    const auto at = origin + std::chrono::milliseconds(ms);
    if (token[0] == 'T') {
      if (auto gesture = machine.tick(at)) {
        emit(*gesture, ms);
      }
      continue;
    }
    const auto kind = token[0] == 'P'   ? TalkKeyKind::Press
                      : token[0] == 'R' ? TalkKeyKind::Release
                                        : TalkKeyKind::OtherKey;
    TalkRoute route = TalkRoute::Voice;
    switch (token.back()) {
      case 'f': route = TalkRoute::Field; break;
      case 'c': route = TalkRoute::Conversation; break;
      case 'e': route = TalkRoute::Editor; break;
      default: break;
    }
    for (auto gesture : machine.step({kind, at}, route)) {
      emit(gesture, ms);
    }
  }
  return out;
}

struct Case {
  const char* name;
  const char* script;
  const char* gestures;
};

TEST(GestureMachine, FollowsTheGestureTable) {
  const Case cases[] = {
      {"field tap toggles 450 ms after release", "P0f R399 T848 T849 T2000", "Toggle@849"},
      {"voice tap toggles after the window", "P0v R100 T549 T550", "Toggle@550"},
      {"field double tap edits, never toggles", "P0f R100 P549f R700 T2000", "Edit@700"},
      {"voice double tap gives nothing", "P0v R100 P549v R700 T2000", ""},
      {"a tap of another route drops the waiting tap", "P0v R100 P300f R400 T849 T850",
       "Toggle@850"},
      {"press at the window's end is a new first press", "P0f R100 P550f R600 T1050",
       "Toggle@550 Toggle@1050"},
      {"release at the threshold is a hold", "P0v R400", "HoldStarted@400 HoldReleased@400"},
      {"tick at the threshold starts the hold", "P0v T399 T400 R900",
       "HoldStarted@400 HoldReleased@900"},
      {"editor hold dictates", "P0e T400 R900", "DictationStarted@400 DictationSubmitted@900"},
      {"editor hold released unticked", "P0e R400", "DictationStarted@400 DictationSubmitted@400"},
      {"other key cancels a hold", "P0v T400 O1000 R1200 T3000",
       "HoldStarted@400 HoldCancelled@1000"},
      {"other key discards dictation", "P0e T400 O1000 R1200", "DictationStarted@400 DictationDiscarded@1000"},
      {"right Ctrl+C gives nothing", "P0v O100 O150 R200 T400 T2000", ""},
      {"conversation tap toggles on release", "P0c R100 P200c R300", "Toggle@100 Toggle@300"},
      {"editor tap sends", "P0e R100", "SendEdit@100"},
      {"other key ends the double-tap window", "P0f R100 O200 T1000", ""},
      {"an out-of-order release changes nothing", "P100v R50 T500", "HoldStarted@500"},
      {"a second press while pressed or holding changes nothing", "P0v P100c T400 P500e R600",
       "HoldStarted@400 HoldReleased@600"},
      {"a release while idle changes nothing", "R0 P10v R20 T470", "Toggle@470"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(play(c.script), c.gestures) << c.name;
  }
}

TEST(GestureMachine, ReportsDeadlinesOnlyWhileWaiting) {
  GestureMachine machine;
  const auto at = runtime::Clock::time_point{} + std::chrono::seconds(5);
  EXPECT_FALSE(machine.deadline());
  machine.step({TalkKeyKind::Press, at}, TalkRoute::Voice);
  EXPECT_EQ(machine.deadline(), at + kTalkHoldThreshold);
  machine.step({TalkKeyKind::Release, at + std::chrono::milliseconds(10)}, TalkRoute::Voice);
  EXPECT_EQ(machine.deadline(), at + std::chrono::milliseconds(10) + kTalkDoubleTapWindow);
  machine.step({TalkKeyKind::Press, at + std::chrono::milliseconds(20)}, TalkRoute::Conversation);
  machine.step({TalkKeyKind::OtherKey, at + std::chrono::milliseconds(30)}, TalkRoute::Voice);
  EXPECT_FALSE(machine.deadline());
}

TEST(GestureMachine, PrintsGestureLists) {
  EXPECT_EQ(format_gestures({}), "[]");
  EXPECT_EQ(format_gestures({TalkGesture::Toggle, TalkGesture::DictationDiscarded}),
            "[Toggle, DictationDiscarded]");
}

}  // namespace
}  // namespace zanvel::agent
