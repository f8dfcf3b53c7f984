#include "app/island/view_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/island/live_state.h"
#include "core/util/test_scratch.h"

namespace zanvel::island {
namespace {

using Json = nlohmann::ordered_json;

// The start record of a fresh settings store holding `values`.
AppState start_record(const nlohmann::json& values) {
  util::testing::ScratchDir dir;
  auto store = settings::SettingsStore::open(dir.path(), {});
  EXPECT_TRUE(store);
  for (const auto& [key, value] : values.items()) EXPECT_TRUE((*store)->set(key, value));
  return load_face_preferences(**store);
}

TEST(IslandViewState, TheFirstRecordWithoutSettingsHasTheStartValuesInKeyOrder) {
  const Json out = to_json(start_record(nlohmann::json::object()));
  EXPECT_EQ(out.dump(),
            R"({"phase":"idle","micLevel":0.0,"outLevel":0.0,"caption":"","actionText":"","errorText":"",)"
            R"("micClosed":false,"wakePhrase":"Hey Zanvel","nudge":"","prompts":[],"localAgentPrompts":[],)"
            R"("runningAgents":[],"fullScreenVideo":false,"chat":[],"dropChatKind":null,"projects":[],)"
            R"("dropProjectPath":null,"projectPickerOpen":false,"chatReplying":false,"chatStreaming":false,)"
            R"("chatAction":"","canLeavePromptUnread":false,"face":{"avatar":"classic","color":"white",)"
            R"("mood":"happy"},"glass":{"style":"tinted","clarity":0.55},"appearance":"dark"})");
}

TEST(IslandViewState, SettingsReplaceTheDefaultsOnlyWithTheirExactWords) {
  struct Case {
    nlohmann::json settings;
    const char* pointer;
    Json expected;
  };
  const Case cases[] = {
      {{{"zanvel.face.avatar", " glow "}}, "/face/avatar", "glow"},
      {{{"zanvel.face.avatar", "Glow"}}, "/face/avatar", "classic"},
      {{{"zanvel.face.color", "\tamber\n"}}, "/face/color", "amber"},
      {{{"zanvel.face.mood", "sassy"}}, "/face/mood", "sassy"},
      {{{"zanvel.face.mood", 3}}, "/face/mood", "happy"},
      {{{"zanvel.glass.style", "solid"}}, "/glass/style", "solid"},
      {{{"zanvel.glass.clarity", 1.7}}, "/glass/clarity", 1.0},
      {{{"zanvel.glass.clarity", -0.2}}, "/glass/clarity", 0.0},
      {{{"zanvel.glass.clarity", "0.3"}}, "/glass/clarity", 0.3},
      {{{"zanvel.glass.clarity", true}}, "/glass/clarity", 0.55},
      {{{"zanvel.appearance", " light"}}, "/appearance", "light"},
      {{{"zanvel.drop.project", "   "}}, "/dropProjectPath", nullptr},
      {{{"zanvel.drop.project", " /home/u/p "}}, "/dropProjectPath", " /home/u/p "},
      {{{"wakePhrase", ""}}, "/wakePhrase", ""},
      {{{"wakePhrase", " Hi there "}}, "/wakePhrase", " Hi there "},
  };
  for (const Case& c : cases) {
    const Json out = to_json(start_record(c.settings));
    EXPECT_EQ(out[Json::json_pointer(c.pointer)], c.expected) << c.settings.dump();
  }
}

TEST(IslandViewState, NumbersThatAreNotFiniteAreNullAndOptionalProjectKeysAreAlwaysWritten) {
  AppState state;
  state.mic_level = std::numeric_limits<double>::infinity();
  state.running_agents.push_back({.id = "j1", .progress = std::nan("")});
  state.running_agents.push_back({.id = "j2", .step_index = 2, .total_steps = 5, .progress = 0.5, .started_at = "17"});
  state.projects.push_back({.title = "p", .path = "/p"});
  state.drop_chat_kind = DropChatKind::Complex;
  const Json out = to_json(state);
  EXPECT_TRUE(out["micLevel"].is_null());
  EXPECT_TRUE(out["runningAgents"][0]["progress"].is_null());
  EXPECT_EQ(out["runningAgents"][1].dump(),
            R"({"id":"j2","name":"","agent":"","step":"","latestOutput":"","canSteer":false,"stepIndex":2,)"
            R"("totalSteps":5,"progress":0.5,"startedAt":"17"})");
  EXPECT_EQ(out["projects"][0].dump(),
            R"({"title":"p","path":"/p","iconPath":null,"emoji":null,"letters":null,"color":null})");
  EXPECT_EQ(out["dropChatKind"], "complex");
}

TEST(IslandViewState, PromptItemsAreWrittenWithTheirQuestionsInKeyOrder) {
  IslandPromptItem item{.id = "q1", .kind = PromptKind::ZanvelQuestion, .agent = "a", .session_id = "s"};
  item.questions.push_back({.id = "x", .header = "H", .question = "Q?", .options = {{"Yes", "do it"}},
                            .multi_select = true});
  EXPECT_EQ(to_json(item).dump(),
            R"({"id":"q1","kind":"zanvelQuestion","agent":"a","sessionID":"s","sessionTitle":"","cwd":"",)"
            R"("surface":"","preview":"","summary":"","questions":[{"id":"x","header":"H","question":"Q?",)"
            R"("options":[{"label":"Yes","description":"do it"}],"multiSelect":true}],"createdAt":""})");
}

TEST(IslandViewState, ParseEyeAvatarNamesOnlyTheExactWords) {
  EXPECT_EQ(parse_eye_avatar("beads"), EyeAvatar::Beads);
  EXPECT_EQ(parse_eye_avatar("Beads"), std::nullopt);
  EXPECT_EQ(parse_eye_avatar(" pixel"), std::nullopt);
}

TEST(LiveAppState, EmitsTheWholeCopyAfterEachChangeOutsideTheLock) {
  std::vector<AppState> sent;
  std::shared_ptr<LiveAppState> live;
  live = std::make_shared<LiveAppState>(AppState{}, [&](const AppState& state) {
    sent.push_back(state);
    // The lock is free while emitting: a nested read does not deadlock.
    EXPECT_EQ(live->snapshot().nudge, state.nudge);
  });
  live->update([](AppState& state) { state.nudge = "stretch"; });
  live->show_chat({{"m1", "hello", true}}, true, false, "Searching");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].nudge, "stretch");
  EXPECT_EQ(sent[1].nudge, "stretch");
  ASSERT_EQ(sent[1].chat.size(), 1u);
  EXPECT_TRUE(sent[1].chat_replying);
  EXPECT_EQ(sent[1].chat_action, "Searching");
}

}  // namespace
}  // namespace zanvel::island
