#include <cmath>

#include "app/dashboard/appearance_page.h"
#include "app/dashboard/dashboard_fixture_for_tests.h"
#include "app/dashboard/voice_page.h"
#include "app/island/live_state.h"
#include "core/writer/prompt.h"

namespace zanvel::dashboard {
namespace {

using Json = nlohmann::ordered_json;
using testing::DashboardFixture;

class LookPagesTest : public DashboardFixture {
 protected:
  void SetUp() override {
    DashboardFixture::SetUp();
    island_ = std::make_shared<island::LiveAppState>(island::AppState{},
                                                     [this](const island::AppState& state) { emitted_.push_back(state); });
    notices_.emplace(settings_->changes().subscribe());
  }

  std::vector<settings::SettingsChange> notices() {
    std::vector<settings::SettingsChange> seen;
    while (auto notice = notices_->try_recv()) seen.push_back(*notice);
    return seen;
  }

  Json voice(const Json& payload) {
    auto reply = update_voice(*dash_, json::read_record<VoiceUpdatePayload>(payload).value(), island_);
    EXPECT_TRUE(reply) << (reply ? "" : reply.error());
    return reply ? *reply : Json();
  }
  Json appearance(const Json& payload) {
    auto reply = update_appearance(*dash_, json::read_record<AppearanceUpdatePayload>(payload).value(), island_);
    EXPECT_TRUE(reply) << (reply ? "" : reply.error());
    return reply ? *reply : Json();
  }

  std::shared_ptr<island::LiveAppState> island_;
  std::vector<island::AppState> emitted_;
  std::optional<runtime::BroadcastReceiver<settings::SettingsChange>> notices_;
};

TEST_F(LookPagesTest, FreshVoiceRecord) {
  Json view = record("dashboard_voice_get");
  EXPECT_EQ(keys_of(view), (std::vector<std::string>{"voice", "voices", "speechEngine", "wakeWord", "wakePhrase",
                                                     "defaultWakePhrase", "meetingNotes", "writerTapRules",
                                                     "writerEditRules", "defaultWriterTapRules",
                                                     "defaultWriterEditRules", "talkKeyLabel", "microphone"}));
  EXPECT_EQ(view["voice"], "Aoede");
  EXPECT_EQ(view["voices"], Json::parse(R"(["Aoede","Kore","Leda","Puck","Charon","Fenrir"])"));
  EXPECT_EQ(view["speechEngine"], "parakeet");
  EXPECT_EQ(view["wakeWord"], true);
  EXPECT_EQ(view["wakePhrase"], "Hey Zanvel");
  EXPECT_EQ(view["meetingNotes"], true);
  EXPECT_EQ(view["writerTapRules"], std::string(writer::prompt::kDefaultTapRules));
  EXPECT_EQ(view["writerEditRules"], std::string(writer::prompt::kDefaultEditRules));
  EXPECT_EQ(view["microphone"], "unknown");
}

// The wake word's note needs to know whether a microphone was found.
TEST_F(LookPagesTest, TheVoiceRecordSaysWhetherAMicrophoneWasFound) {
  dash_->permissions->tell(Permission::Microphone, false);
  EXPECT_EQ(record("dashboard_voice_get")["microphone"], "missing");
  dash_->permissions->tell(Permission::Microphone, true);
  EXPECT_EQ(record("dashboard_voice_get")["microphone"], "granted");
}

TEST_F(LookPagesTest, VoiceUpdatesAndTheirNotices) {
  using C = settings::SettingsChange;
  struct Case {
    Json payload;
    std::string key;
    Json shown;
    std::vector<C> sent;
  };
  for (const Case& c : {
           Case{{{"wakePhrase", "   "}}, "wakePhrase", "Hey Zanvel", {C::WakePhrase}},
           Case{{{"speechEngine", " apple "}}, "speechEngine", "apple", {C::SpeechEngine}},
           Case{{{"speechEngine", "Apple"}}, "speechEngine", "apple", {}},
           Case{{{"wakeWord", false}}, "wakeWord", false, {C::WakeWord}},
           Case{{{"voice", "Nobody"}}, "voice", "Nobody", {}},
           Case{{{"meetingNotes", false}}, "meetingNotes", false, {}},
           Case{Json::object(), "voice", "Nobody", {}},
       }) {
    Json view = voice(c.payload);
    EXPECT_EQ(view[c.key], c.shown) << c.payload;
    EXPECT_EQ(notices(), c.sent) << c.payload;
  }
  ASSERT_FALSE(emitted_.empty());
  EXPECT_EQ(emitted_.back().wake_phrase, "Hey Zanvel");
  voice({{"wakePhrase", " Hi Zed "}});
  EXPECT_EQ(emitted_.back().wake_phrase, "Hi Zed");
}

TEST_F(LookPagesTest, WriterRules) {
  voice({{"writerTapRules", " my tap rules "}, {"writerEditRules", "my edit rules"}});
  EXPECT_EQ(settings_->get_string("writerTapRules"), "my tap rules");
  voice({{"resetWriterRules", true}, {"writerTapRules", "ignored"}});
  EXPECT_FALSE(settings_->get_string("writerTapRules"));
  EXPECT_FALSE(settings_->get_string("writerEditRules"));
  voice({{"writerEditRules", "changed"}});
  voice({{"writerEditRules", std::string(writer::prompt::kDefaultEditRules) + " "}});
  EXPECT_FALSE(settings_->get_string("writerEditRules"));
}

TEST_F(LookPagesTest, VoicePayloadOfAWrongTypeChangesNothing) {
  EXPECT_FALSE(call("dashboard_voice_update", {{"payload", {{"voice", "Kore"}, {"wakeWord", "no"}}}}));
  EXPECT_FALSE(settings_->get_string("voice"));
}

TEST_F(LookPagesTest, FreshAppearanceRecord) {
  EXPECT_EQ(record("dashboard_appearance_get"),
            Json::parse(R"({"avatar":"classic","eyeColor":"white","mood":"happy","hideDuringVideo":true,)"
                        R"("besideFields":true,"agentsFollowScreen":true,"glassStyle":"tinted","glassClarity":0.5,)"
                        R"("appearance":"dark"})"));
}

TEST_F(LookPagesTest, AppearanceUpdates) {
  Json view = appearance({{"glassStyle", "clear"}, {"glassClarity", 1.5}, {"hideDuringVideo", false}});
  EXPECT_EQ(view["glassStyle"], "clear");
  EXPECT_NEAR(view["glassClarity"].get<double>(), 1.0, 0.001);
  EXPECT_EQ(view["hideDuringVideo"], false);
  EXPECT_EQ(record("dashboard_appearance_get"), view);

  view = appearance({{"glassStyle", "solid"}, {"glassClarity", -0.2}, {"hideDuringVideo", true}, {"avatar", "Classic"},
                     {"mood", "calm"}});
  EXPECT_EQ(view["glassStyle"], "solid");
  EXPECT_EQ(view["glassClarity"], 0.0);
  EXPECT_EQ(view["avatar"], "classic");
  EXPECT_EQ(view["mood"], "calm");

  view = appearance({{"avatar", " glow "}, {"appearance", "light"}});
  EXPECT_EQ(view["avatar"], " glow ");
  const island::AppState& shown = emitted_.back();
  EXPECT_EQ(shown.face.avatar, island::EyeAvatar::Glow);
  EXPECT_EQ(shown.face.mood, island::FaceMood::Calm);
  EXPECT_EQ(shown.glass.style, island::GlassStyle::Solid);
  EXPECT_EQ(shown.appearance, island::Appearance::Light);
}

TEST_F(LookPagesTest, StoredClarityReading) {
  struct Case {
    Json stored;
    double shown;
  };
  for (const Case& c : {Case{2, 1.0}, Case{"0.3", 0.3}, Case{"abc", 0.5}, Case{"inf", 0.5}}) {
    ASSERT_TRUE(settings_->set("zanvel.glass.clarity", c.stored));
    EXPECT_EQ(record("dashboard_appearance_get")["glassClarity"], c.shown) << c.stored;
  }
}

TEST_F(LookPagesTest, AnEmptyUpdateStillRefreshesTheIsland) {
  ASSERT_EQ(island_->snapshot().glass.clarity, island::kDefaultClarity);
  appearance({{"avatar", nullptr}, {"mood", "sassy"}});
  ASSERT_EQ(emitted_.size(), 1u);
  EXPECT_EQ(emitted_.back().glass.clarity, 0.5);
  appearance(Json::object());
  EXPECT_EQ(emitted_.size(), 2u);
  EXPECT_FALSE(call("dashboard_appearance_update", {{"payload", {{"glassClarity", "0.4"}}}}));
  EXPECT_FALSE(settings_->get_number("zanvel.glass.clarity"));
}

}  // namespace
}  // namespace zanvel::dashboard

namespace zanvel::dashboard {
namespace {

TEST_F(LookPagesTest, AFailedWriteEndsTheUpdateAndTheIslandIsNotRefreshed) {
  std::filesystem::remove(home_ / "settings.json");
  std::filesystem::create_directory(home_ / "settings.json");
  auto voice = update_voice(*dash_, json::read_record<VoiceUpdatePayload>(Json{{"voice", "Kore"}, {"wakePhrase", "Hi"}}).value(),
                            island_);
  ASSERT_FALSE(voice);
  EXPECT_NE(voice.error().find("settings.json"), std::string::npos) << voice.error();
  auto look = update_appearance(*dash_, json::read_record<AppearanceUpdatePayload>(Json{{"mood", "calm"}}).value(), island_);
  ASSERT_FALSE(look);
  EXPECT_TRUE(emitted_.empty());
  EXPECT_TRUE(notices().empty());
}

}  // namespace
}  // namespace zanvel::dashboard
