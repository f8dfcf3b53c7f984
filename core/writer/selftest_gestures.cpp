#include "core/writer/selftest_gestures.h"

#include <iostream>
#include <string>
#include <vector>

#include "core/agent/talk_gesture.h"

namespace zanvel::writer::selftest_gestures {
namespace {

using agent::TalkGesture;
using agent::TalkRoute;
using desktop::TalkKeyKind;

// One step of a script: a key event, or a tick ('T'), at a time in ms after the start.
struct Step {
  char kind;  // 'P' press, 'R' release, 'O' other key, 'T' tick
  int ms;
};

struct Case {
  const char* label;
  TalkRoute route;
  std::vector<Step> script;
  std::vector<TalkGesture> expected;
};

using G = TalkGesture;

const std::vector<Case>& group_one() {
  static const std::vector<Case> cases = {
      {"tap in field", TalkRoute::Field, {{'P', 0}, {'R', 50}, {'T', 490}, {'T', 510}}, {G::Toggle}},
      {"slow double tap", TalkRoute::Field, {{'P', 0}, {'R', 50}, {'P', 420}, {'R', 470}}, {G::Edit}},
      {"double tap without field", TalkRoute::Voice, {{'P', 0}, {'R', 50}, {'P', 200}, {'R', 250}, {'T', 1000}}, {}},
      {"double tap", TalkRoute::Field, {{'P', 0}, {'R', 50}, {'P', 150}, {'R', 200}}, {G::Edit}},
      {"hold in field", TalkRoute::Field, {{'P', 0}, {'T', 410}, {'R', 1000}}, {G::HoldStarted, G::HoldReleased}},
      {"tap without field", TalkRoute::Voice, {{'P', 0}, {'R', 50}, {'T', 500}}, {G::Toggle}},
      {"tap in conversation", TalkRoute::Conversation, {{'P', 0}, {'R', 50}}, {G::Toggle}},
  };
  return cases;
}

const std::vector<Case>& group_two() {
  static const std::vector<Case> cases = {
      {"chord", TalkRoute::Voice, {{'P', 0}, {'O', 20}, {'R', 50}}, {}},
      {"chord after tap", TalkRoute::Field, {{'P', 0}, {'R', 50}, {'O', 100}, {'T', 500}}, {}},
      {"voice hold", TalkRoute::Voice, {{'P', 0}, {'T', 410}, {'R', 1000}}, {G::HoldStarted, G::HoldReleased}},
      {"editor dictate", TalkRoute::Editor, {{'P', 0}, {'T', 410}, {'R', 1000}},
       {G::DictationStarted, G::DictationSubmitted}},
      {"editor tap sends", TalkRoute::Editor, {{'P', 0}, {'R', 100}}, {G::SendEdit}},
      {"slow chord", TalkRoute::Voice, {{'P', 0}, {'T', 300}, {'O', 320}, {'R', 350}}, {}},
      {"chord after hold", TalkRoute::Voice, {{'P', 0}, {'T', 410}, {'O', 500}, {'R', 1000}},
       {G::HoldStarted, G::HoldCancelled}},
  };
  return cases;
}

std::vector<TalkGesture> play(const Case& c, runtime::Clock::time_point start) {
  agent::GestureMachine machine;
  std::vector<TalkGesture> out;
  for (const Step& step : c.script) {
    const auto at = start + std::chrono::milliseconds(step.ms);
    if (step.kind == 'T') {
      if (auto gesture = machine.tick(at)) out.push_back(*gesture);
      continue;
    }
    const TalkKeyKind kind = step.kind == 'P' ? TalkKeyKind::Press : step.kind == 'R' ? TalkKeyKind::Release
                                                                                       : TalkKeyKind::OtherKey;
    for (TalkGesture gesture : machine.step({kind, at}, c.route)) out.push_back(gesture);
  }
  return out;
}

// Runs every case of the group, also after a mismatch.
bool run_group(const std::vector<Case>& cases, runtime::Clock::time_point start) {
  bool all = true;
  for (const Case& c : cases) {
    const auto got = play(c, start);
    if (got == c.expected) continue;
    all = false;
    std::cerr << "writer gesture " << c.label << ": expected " << agent::format_gestures(c.expected) << ", got "
              << agent::format_gestures(got) << '\n';
  }
  return all;
}

}  // namespace

bool run() {
  const auto start = runtime::Clock::now();
  if (!run_group(group_one(), start)) return false;
  return run_group(group_two(), start);
}

}  // namespace zanvel::writer::selftest_gestures
