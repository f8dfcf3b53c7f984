// The onboarding in the desktop process under the test display: the launch decision and its
// window sizes, the page's commands, skipping and replaying, the background install's outcomes,
// the speaker tones and the voice agent's reports to the tour.
#include <gtk/gtk.h>

#include <array>
#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

#include "app/commands/dispatch.h"
#include "app/context/context.h"
#include "app/onboarding/apply.h"
#include "app/onboarding/bridge.h"
#include "app/onboarding/commands.h"
#include "app/onboarding/hello.h"
#include "app/onboarding/install.h"
#include "app/onboarding/launch.h"
#include "app/onboarding/ready.h"
#include "app/onboarding/speaker_tones.h"
#include "app/onboarding/voice.h"
#include "app/shell/main_loop.h"
#include "app/shell/pump_for_tests.h"
#include "app/startup/links.h"
#include "app/tray/tray.h"
#include "app/voice_bridge/voice_bridge.h"
#include "core/memory/loopback_model_for_tests.h"
#include "core/memory/repo.h"
#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::onboarding_actions {
namespace {

using namespace std::chrono_literals;
using onboarding::OnboardingState;
using onboarding::Stage;
using onboarding::StageKind;
using onboarding::TutorialStep;
using onboarding_bridge::OnboardingBridge;
using shell::testing::pump_until;

class OnboardingAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
    auto record = context::build_context();
    ASSERT_TRUE(record.has_value());
    context_ = std::move(*record);
    auto built = shell::Shell::create(context::shell_config(context_, [](auto, auto) {}));
    ASSERT_TRUE(built.has_value());
    shell_ = std::move(*built);
    auto runtime = runtime::Runtime::create({1, 1});
    ASSERT_TRUE(runtime.has_value());
    runtime_ = std::move(*runtime);
    auto settings = settings::SettingsStore::open(home_.path(), {});
    ASSERT_TRUE(settings.has_value());
    settings_ = *settings;
  }
  void TearDown() override {
    if (runtime_) runtime_->shutdown();
    shell_.reset();
    runtime_.reset();
  }

  void load(onboarding_bridge::SystemFacts facts = {}, std::shared_ptr<provider::Provider> provider = nullptr) {
    onboarding_bridge::BridgeServices services;
    services.settings = settings_;
    services.provider = std::move(provider);
    services.runtime = runtime_.get();
    OnboardingBridge::load(*shell_, home_.path(), std::move(services), std::move(facts));
    bridge_ = shell_->states().get<OnboardingBridge>();
    ASSERT_NE(bridge_, nullptr);
    register_onboarding_hooks(*shell_);
  }

  commands::CommandResult call(std::string name, nlohmann::ordered_json args) {
    auto table = std::make_shared<commands::CommandTable>();
    add_onboarding_commands(*table);
    commands::Dispatcher dispatcher(table, commands::CoreHandles{&shell_->states(), shell_.get(), runtime_.get()});
    auto got = std::make_shared<std::optional<commands::CommandResult>>();
    shell::InvokeRequest request{std::move(name), std::move(args), "onboarding"};
    EXPECT_TRUE(dispatcher.handle(std::move(request), [got](commands::CommandResult result) { *got = std::move(result); }));
    // A task command answers later, on the main loop.
    shell::testing::pump_until([&] { return got->has_value(); }, std::chrono::seconds(10));
    return got->value_or(std::unexpected(std::string("no reply")));
  }

  OnboardingState act(nlohmann::ordered_json action) {
    auto reply = call("onboarding_action", {{"action", std::move(action)}});
    EXPECT_TRUE(reply.has_value()) << (reply ? "" : reply.error());
    return bridge_->snapshot();
  }

  std::shared_ptr<shell::Window> window() { return shell_->window("onboarding"); }

  // The window's inner size in logical pixels once it has been shown at `width` x `height`.
  bool window_is(int width, int height) {
    return pump_until(
        [&] {
          auto w = window();
          if (!w) return false;
          auto size = w->inner_size();
          auto scale = w->scale_factor();
          return size && scale && std::lround(size->width / *scale) == width &&
                 std::lround(size->height / *scale) == height;
        },
        5s);
  }

  std::size_t language_lines() {
    auto memory = memory::repo::open_memory_store(home_.path());
    const std::string core = memory::store::read_core(*memory);
    std::size_t count = 0;
    for (std::size_t at = core.find("- Language:"); at != std::string::npos; at = core.find("- Language:", at + 1)) ++count;
    return count;
  }

  util::testing::ScratchDir home_;
  context::AppContext context_;
  std::unique_ptr<shell::Shell> shell_;
  std::unique_ptr<runtime::Runtime> runtime_;
  std::shared_ptr<settings::SettingsStore> settings_;
  std::shared_ptr<OnboardingBridge> bridge_;
};

TEST_F(OnboardingAppTest, AFreshHomeOpensTheFirstStepAndSkippingEndsIt) {
  load();
  start_from_command_line(*shell_, {"/opt/zanvel"});
  ASSERT_TRUE(window_is(496, 476));
  EXPECT_EQ(window()->current_url().value_or(""), "zanvel-app://localhost/index.html?view=onboarding");
  EXPECT_TRUE(onboarding_unfinished(*shell_));
  EXPECT_TRUE(shell_->states().get<app::OnboardingBusyCheck>()->busy(*shell_));

  act({{"type", "advancePreSignIn"}});
  EXPECT_TRUE(window_is(496, 496));
  act({{"type", "skipOnboarding"}});
  EXPECT_TRUE(pump_until([&] { return window() == nullptr; }, 5s));
  EXPECT_FALSE(onboarding_unfinished(*shell_));
  const auto progress = onboarding::OnboardingProgress::load(home_ / "onboarding.json");
  ASSERT_TRUE(progress.completedAt.has_value());
  EXPECT_GE(*progress.completedAt, 1u);
  EXPECT_EQ(language_lines(), 1u);

  start_from_command_line(*shell_, {"/opt/zanvel"});
  shell::testing::pump_for(200ms);
  EXPECT_EQ(window(), nullptr);
}

TEST_F(OnboardingAppTest, SwitchesReopenAJumpedAndCleanOnboarding) {
  onboarding::OnboardingProgress done;
  done.path = home_ / "onboarding.json";
  done.completedAt = 5;
  ASSERT_TRUE(done.save().has_value());
  load();
  start_from_command_line(*shell_, {"/opt/zanvel", "--zanvel-clean"});
  shell::testing::pump_for(100ms);
  EXPECT_EQ(window(), nullptr);

  start_from_command_line(*shell_, {"/opt/zanvel", "--zanvel-onboarding", "--zanvel-step", "micCheck"});
  ASSERT_TRUE(window_is(556, 618));
  EXPECT_EQ(window()->current_url().value_or(""),
            "zanvel-app://localhost/index.html?view=onboarding&step=micCheck&jumper=1");
  const OnboardingState state = bridge_->snapshot();
  EXPECT_TRUE(state.showStepJumper);
  EXPECT_FALSE(state.cleanCaptureMode);
  EXPECT_EQ(state.stage, Stage::tutorial(TutorialStep::MicCheck));
  EXPECT_FALSE(onboarding::OnboardingProgress::load(home_ / "onboarding.json").completedAt.has_value());

  // The tray's entry replays: the open window goes back to the first step's size.
  auto actions = shell_->states().get<tray::TrayActions>();
  ASSERT_NE(actions, nullptr);
  const auto* replay = actions->find("tray-onboarding");
  ASSERT_NE(replay, nullptr);
  (*replay)(*shell_);
  EXPECT_TRUE(window_is(496, 476));
  EXPECT_EQ(bridge_->snapshot().stage, Stage::pre_sign_in(onboarding::PreSignInStep::WhatIsZanvel));
}

TEST(OnboardingLaunchSwitches, ReadTheFirstStepAndCleanOnlyWithOnboarding) {
  using onboarding::OnboardingStep;
  struct Case {
    std::vector<std::string> args;
    LaunchSwitches switches;
  };
  const std::vector<Case> cases = {
      {{"z"}, {}},
      {{"z", "--zanvel-clean"}, {false, false, std::nullopt}},
      {{"z", "--zanvel-clean", "--zanvel-onboarding"}, {true, true, std::nullopt}},
      {{"z", "--zanvel-step", "finale", "--zanvel-step", "micCheck"}, {false, false, OnboardingStep::Finale}},
      {{"z", "--zanvel-step", "MicCheck"}, {false, false, std::nullopt}},
      {{"z", "--zanvel-step"}, {false, false, std::nullopt}},
      {{"z", "--zanvel-step", "nope", "--zanvel-step", "finale"}, {false, false, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(launch_switches(c.args), c.switches) << c.args.size();
}

TEST_F(OnboardingAppTest, CommandsAnswerTheStateAndRefuseWhatDoesNotRead) {
  load();
  auto first = call("onboarding_state", nlohmann::ordered_json::object());
  auto second = call("onboarding_state", nlohmann::ordered_json::object());
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, *second);
  EXPECT_EQ((*first)["micLevelsHistory"][0].dump(), "0.08");

  auto refused = call("onboarding_action", {{"action", {{"type", "jump"}}}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "command onboarding_action: invalid argument `action`: missing field `step`");
  auto missing = call("onboarding_action", nlohmann::ordered_json::object());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "command onboarding_action: missing required argument `action`");
  EXPECT_EQ(*call("onboarding_state", nlohmann::ordered_json::object()), *first);

  auto applied = call("onboarding_action", {{"action", {{"type", "pickVoice"}, {"voiceId", "Kore"}}}});
  ASSERT_TRUE(applied.has_value());
  EXPECT_EQ((*applied)["pickedVoiceId"], "Kore");
  EXPECT_EQ(settings_->get_string("voice"), "Kore");

  auto clip = call("onboarding_voice_preview", {{"voiceId", " kore "}});
  ASSERT_TRUE(clip.has_value());
  EXPECT_TRUE(clip->get<std::string>().starts_with("data:audio/mp4;base64,"));
  auto unknown = call("onboarding_voice_preview", {{"voiceId", " Kor "}});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "unknown voice ' Kor '");
  auto number = call("onboarding_voice_preview", {{"voiceId", 5}});
  ASSERT_FALSE(number.has_value());
  EXPECT_TRUE(number.error().starts_with("command onboarding_voice_preview: invalid argument `voiceId`"));
  for (const char* command : {"onboarding_speaker_test", "onboarding_speaker_check"}) {
    auto speaker = call(command, nlohmann::ordered_json::object());
    ASSERT_TRUE(speaker.has_value()) << command;
    EXPECT_TRUE(speaker->is_null()) << command;
  }
}

TEST_F(OnboardingAppTest, WithoutABridgeTheStateCommandsAreRefused) {
  auto refused = call("onboarding_state", nlohmann::ordered_json::object());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "command onboarding_state: core state `bridge` is not registered");
  EXPECT_FALSE(onboarding_unfinished(*shell_));
  replay_onboarding(*shell_);
  EXPECT_EQ(window(), nullptr);
}

TEST_F(OnboardingAppTest, ConfirmingTheSkipKeepsTheWindowAndSeedsOneLanguageLineEachTime) {
  ASSERT_TRUE(settings_->set("voiceLanguage", "es").has_value());
  load();
  start_from_command_line(*shell_, {"/opt/zanvel", "--zanvel-step", "voiceHello"});
  ASSERT_TRUE(window_is(556, 566));
  act({{"type", "confirmSkipTour"}});
  EXPECT_TRUE(window_is(516, 476)) << window()->inner_size()->width << "x" << window()->inner_size()->height;
  act({{"type", "replay"}});
  EXPECT_TRUE(onboarding_unfinished(*shell_));
  act({{"type", "advanceTutorial"}});
  act({{"type", "skipOnboarding"}});
  EXPECT_EQ(language_lines(), 1u);
  auto memory = memory::repo::open_memory_store(home_.path());
  EXPECT_NE(memory::store::read_core(*memory).find("the user speaks Spanish"), std::string::npos);
}

// The typed hello is put to the chat model: its answer completes the step; a failed request
// leaves the step undone with the failure's words.
TEST_F(OnboardingAppTest, TheTypedHelloIsAnsweredByTheModel) {
  provider::testing::MockService model;
  auto store = chat::testing::provider_for(home_.path(), model.base(), *runtime_);
  load({}, store);
  bridge_->with_state([](OnboardingState& state) {
    state.stage = Stage::tutorial(TutorialStep::VoiceHello);
    state.canTalk = true;
    return true;
  });
  const auto hello_settled = [&] { return bridge_->snapshot().voiceHelloState != "thinking"; };

  provider::ProviderSettings unreachable;
  unreachable.backend = provider::ProviderBackend::Custom;
  unreachable.base_url = "http://127.0.0.1:9/v1";
  unreachable.chat_model = "qwen3:8b";
  const provider::ProviderSettings answering = store->settings();
  ASSERT_TRUE(store->save(unreachable));
  EXPECT_EQ(act({{"type", "awaitVoiceHello"}, {"typed", "hi there"}}).voiceHelloState, "thinking");
  ASSERT_TRUE(pump_until(hello_settled, 10s)) << "a model that cannot be reached";
  EXPECT_FALSE(bridge_->snapshot().completedTutorialSteps.contains(TutorialStep::VoiceHello));
  EXPECT_TRUE(bridge_->snapshot().tourFailure.has_value());
  ASSERT_TRUE(store->save(answering));

  model.script({{500, R"({"error":{"code":500,"message":"model is loading"}})", 0, "application/json"}});
  EXPECT_EQ(act({{"type", "awaitVoiceHello"}, {"typed", "hi there"}}).voiceHelloState, "thinking");
  ASSERT_TRUE(pump_until(hello_settled, 10s));
  OnboardingState failed = bridge_->snapshot();
  EXPECT_FALSE(failed.completedTutorialSteps.contains(TutorialStep::VoiceHello));
  ASSERT_TRUE(failed.tourFailure.has_value());
  EXPECT_EQ(failed.tourFailure->step, TutorialStep::VoiceHello);
  EXPECT_NE(failed.tourFailure->text.find("model is loading"), std::string::npos) << failed.tourFailure->text;

  model.script({memory::testing::json_reply("Hi! I'm Zanvel, glad to meet you.")});
  (void)act({{"type", "awaitVoiceHello"}, {"typed", "hi there"}});
  ASSERT_TRUE(pump_until(hello_settled, 10s));
  const OnboardingState answered = bridge_->snapshot();
  EXPECT_EQ(answered.voiceHelloReply, "Hi! I'm Zanvel, glad to meet you.");
  EXPECT_TRUE(answered.completedTutorialSteps.contains(TutorialStep::VoiceHello));
  EXPECT_FALSE(answered.tourFailure.has_value());
  const auto requests = model.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests.back().body.find("hi there"), std::string::npos);
  EXPECT_NE(requests.back().body.find(kHelloInstruction), std::string::npos);
  EXPECT_EQ(requests.back().body.find("responseMimeType"), std::string::npos) << "the hello is answered in words";
}

// A replay, from the page or the tray, starts from the current settings and shows what the
// first run showed of this build; it does not fall back to the defaults.
TEST_F(OnboardingAppTest, AReplayStartsFromTheSettingsAndTheBuildsFacts) {
  onboarding_bridge::SystemFacts facts;
  facts.extension_store = false;
  load(facts);
  const OnboardingState first = bridge_->snapshot();
  EXPECT_FALSE(first.chatAppInstallable);
  EXPECT_EQ(first.subagentsStatus, kNoStoreStatus);
  bridge_->with_state([](OnboardingState& state) {
    state.microphoneMissing = true;
    return true;
  });
  ASSERT_TRUE(settings_->set("voiceLanguage", "de").has_value());
  ASSERT_TRUE(settings_->set("voice", "Kore").has_value());

  act({{"type", "skipOnboarding"}});
  const OnboardingState replayed = act({{"type", "replay"}});
  EXPECT_EQ(replayed.stage, Stage::pre_sign_in(onboarding::PreSignInStep::WhatIsZanvel));
  EXPECT_EQ(replayed.pickedVoiceLanguageCode, "de");
  EXPECT_EQ(replayed.pickedVoiceId, "Kore");
  EXPECT_FALSE(replayed.chatAppInstallable);
  EXPECT_EQ(replayed.subagentsStatus, kNoStoreStatus);
  EXPECT_TRUE(replayed.microphoneMissing);

  ASSERT_TRUE(settings_->set("voiceLanguage", "fr").has_value());
  replay_onboarding(*shell_);
  const OnboardingState from_tray = bridge_->snapshot();
  EXPECT_EQ(from_tray.pickedVoiceLanguageCode, "fr");
  EXPECT_EQ(from_tray.subagentsStatus, kNoStoreStatus);
}

// A store double: listings by id, a refresh that may add the companion app, an install outcome.
class FakeStore final : public ChatAppStore {
 public:
  std::vector<StoreListing> listings;
  std::vector<StoreListing> after_refresh;
  std::expected<void, StoreError> outcome;
  int refreshes = 0;
  int installs = 0;
  bool configured_ = true;
  bool configured() override { return configured_; }
  std::vector<StoreListing> store_listings() override { return listings; }
  std::expected<void, std::string> refresh_index() override {
    ++refreshes;
    listings = after_refresh;
    return {};
  }
  std::expected<void, StoreError> install(const StoreListing&) override {
    ++installs;
    return outcome;
  }
};

TEST(OnboardingSeed, TheSubagentsStepSaysWhenTheBuildHasNoStoreForTheChatApp) {
  util::testing::ScratchDir home;
  auto settings = settings::SettingsStore::open(home.path(), {}).value();
  struct Case {
    bool store;
    bool installed;
    std::string status;
  };
  for (const Case& c : {Case{false, false, std::string(kNoStoreStatus)}, Case{false, true, ""}, Case{true, false, ""}}) {
    onboarding_bridge::SystemFacts facts;
    facts.extension_store = c.store;
    facts.chat_app_installed = c.installed;
    EXPECT_EQ(onboarding_bridge::seeded_state(*settings, false, facts).subagentsStatus, c.status) << c.store << c.installed;
  }
}

TEST(OnboardingSeed, TheSignInStepSaysWhenTheBuildHasNoCloud) {
  util::testing::ScratchDir home;
  auto settings = settings::SettingsStore::open(home.path(), {}).value();
  ASSERT_TRUE(settings->set("gatewayURL", "https://gateway.zanvel.invalid").has_value());
  EXPECT_EQ(onboarding_bridge::seeded_state(*settings, false, {}).signInUnavailable,
            "This build has no Zanvel Cloud to sign in to.");
  ASSERT_TRUE(settings->set("gatewayURL", "https://gw.example.com").has_value());
  EXPECT_FALSE(onboarding_bridge::seeded_state(*settings, false, {}).signInUnavailable);
}

TEST(OnboardingChatInstall, OutcomesGiveTheirStatusAndLogLines) {
  const StoreListing chat{"zanvel-agents", "Zanvel Chat"};
  struct Case {
    const char* name;
    std::vector<StoreListing> listings;
    std::vector<StoreListing> after_refresh;
    std::expected<void, StoreError> outcome;
    std::string status;
    std::string log;
    int refreshes;
    int installs;
    bool configured = true;
  };
  const std::vector<Case> cases = {
      {"installed", {chat}, {}, {}, "", "onboarding: background Zanvel Chat install finished", 0, 1},
      {"found after a refresh", {{"other", "Other"}}, {chat}, {}, "", "onboarding: background Zanvel Chat install finished",
       1, 1},
      {"no listing", {}, {{"Zanvel-Agents", "x"}}, {}, "", "", 1, 0},
      {"no store in this build", {chat}, {chat}, {}, std::string(kNoStoreStatus),
       "onboarding: Zanvel Chat not installed: this build has no extension store", 0, 0, false},
      {"not published", {chat}, {}, std::unexpected(StoreError{true, "linux-x64", "no download"}), "",
       "onboarding: Zanvel Chat app not yet published for linux-x64", 0, 1},
      {"failed", {chat}, {}, std::unexpected(StoreError{false, "", "download failed: 404"}),
       std::string(kInstallFailedStatus), "onboarding: background Zanvel Chat install failed: download failed: 404", 0,
       1},
  };
  for (const Case& c : cases) {
    const std::size_t logged_before = util::testing::log_text().size();
    FakeStore store;
    store.listings = c.listings;
    store.after_refresh = c.after_refresh;
    store.outcome = c.outcome;
    store.configured_ = c.configured;
    EXPECT_EQ(install_chat_app(store), c.status) << c.name;
    EXPECT_EQ(store.refreshes, c.refreshes) << c.name;
    EXPECT_EQ(store.installs, c.installs) << c.name;
    const std::string lines = util::testing::log_text().substr(logged_before);
    if (c.log.empty()) {
      EXPECT_EQ(lines.find("onboarding:"), std::string::npos) << c.name << lines;
    } else {
      EXPECT_NE(lines.find(c.log), std::string::npos) << c.name << lines;
    }
  }
}

TEST_F(OnboardingAppTest, TheBackgroundInstallRefreshesOnlyItsFourFields) {
  load();
  auto store = std::make_shared<FakeStore>();
  store->listings = {{"zanvel-agents", "Zanvel Chat"}};
  store->outcome = std::unexpected(StoreError{false, "", "disk full"});
  ASSERT_TRUE(shell_->states().manage(std::make_shared<ChatAppStoreHandle>(ChatAppStoreHandle{store})));
  int setups = 0;
  ASSERT_TRUE(shell_->states().manage(std::make_shared<CloudCodingSetup>(CloudCodingSetup{
      [&setups]() -> boost::asio::awaitable<void> {
        ++setups;
        co_return;
      }})));
  bridge_->with_state([](OnboardingState& state) {
    state.subagentsInstalling = true;
    state.pickedVoiceId = "Puck";
  });
  bool installed = false;
  InstalledFacts facts{[&installed] { return installed; }, [] { return true; }};
  auto done = runtime::testing::run_bounded(*runtime_, background_chat_install(*shell_, facts));
  ASSERT_TRUE(done);
  const OnboardingState state = bridge_->snapshot();
  EXPECT_EQ(store->installs, 1);
  EXPECT_EQ(setups, 1);
  EXPECT_FALSE(state.subagentsInstalling);
  EXPECT_EQ(state.subagentsStatus, kInstallFailedStatus);
  EXPECT_FALSE(state.zanvelChatInstalled);
  EXPECT_TRUE(state.vekInstalled);
  EXPECT_EQ(state.pickedVoiceId, "Puck");

  installed = true;
  auto again = runtime::testing::run_bounded(*runtime_, background_chat_install(*shell_, facts));
  ASSERT_TRUE(again);
  EXPECT_EQ(store->installs, 1);
  EXPECT_EQ(setups, 2);
  EXPECT_TRUE(bridge_->snapshot().zanvelChatInstalled);
  EXPECT_EQ(bridge_->snapshot().subagentsStatus, "");
}

TEST(OnboardingSpeakerTones, ThreeTonesRiseAndFallWithinTheirPeak) {
  const auto samples = speaker_test_samples();
  ASSERT_EQ(samples.size(), 18'000u);
  float peak = 0;
  for (float sample : samples) peak = std::max(peak, std::fabs(sample));
  EXPECT_LE(peak, 0.3f);
  EXPECT_GT(peak, 0.29f);
  for (int tone = 0; tone < 3; ++tone) {
    EXPECT_EQ(samples[tone * kToneSamples], 0.0f) << tone;
    EXPECT_LT(std::fabs(samples[tone * kToneSamples + kToneSamples - 1]), 0.01f) << tone;
  }
  // Each tone's frequency shows as its count of rising zero crossings over its 0.25 s.
  const int expected[] = {165, 220, 330};
  for (int tone = 0; tone < 3; ++tone) {
    int crossings = 0;
    for (int k = tone * kToneSamples + 1; k < (tone + 1) * kToneSamples; ++k) {
      if (samples[k - 1] <= 0 && samples[k] > 0) ++crossings;
    }
    EXPECT_NEAR(crossings, expected[tone], 2) << tone;
  }
  EXPECT_EQ(speaker_test_pcm().size(), 36'000u);
}

TEST(OnboardingVoiceReports, OnlyTheirTourStepTakesThem) {
  OnboardingState state;
  EXPECT_FALSE(onboarding_voice::apply_phase(state, agent::AgentPhase::Listening));
  EXPECT_FALSE(onboarding_voice::apply_mic_level(state, 0.9f));
  EXPECT_FALSE(onboarding_voice::apply_exchange(state, "hi"));
  state.stage = Stage::tutorial(TutorialStep::VoiceHello);
  EXPECT_TRUE(onboarding_voice::apply_phase(state, agent::AgentPhase::Listening));
  EXPECT_EQ(state.voiceHelloState, "listening");
  EXPECT_FALSE(onboarding_voice::apply_phase(state, agent::AgentPhase::Listening));
  EXPECT_TRUE(onboarding_voice::apply_exchange(state, "   "));
  EXPECT_EQ(state.voiceHelloState, "listening");
  EXPECT_TRUE(onboarding_voice::apply_exchange(state, " Hi Ada "));
  EXPECT_EQ(state.voiceHelloReply, "Hi Ada");
  EXPECT_FALSE(onboarding_voice::apply_phase(state, agent::AgentPhase::Speaking));
  EXPECT_EQ(state.voiceHelloState, "done");
  state.stage = Stage::tutorial(TutorialStep::MicCheck);
  EXPECT_TRUE(onboarding_voice::apply_mic_level(state, 0.9f));
  EXPECT_EQ(state.micLevel, 0.9f);
}

TEST(OnboardingRoads, SignInAndUsableModelsMoveTheWaitingCard) {
  using onboarding::ModelPath;
  using onboarding_bridge::Roads;
  struct Case {
    std::optional<ModelPath> waiting;
    Roads roads;
    bool changed;
    bool moved;
    bool signed_in;
  };
  const std::vector<Case> cases = {
      {std::nullopt, {true, false, false, true}, true, false, true},
      {std::nullopt, {false, false, false, false}, false, false, false},
      {ModelPath::SignIn, {true, false, false, true}, true, true, true},
      {ModelPath::SignIn, {false, true, false, true}, true, false, true},
      {ModelPath::Local, {false, true, false, true}, true, true, true},
      {ModelPath::OwnKey, {false, true, false, false}, true, false, true},
  };
  for (const Case& c : cases) {
    OnboardingState state;
    state.stage = Stage::pre_sign_in(onboarding::PreSignInStep::ReadyToStart);
    state.waitingForModel = c.waiting;
    bool moved = false;
    EXPECT_EQ(onboarding_bridge::apply_roads(state, c.roads, moved), c.changed);
    EXPECT_EQ(moved, c.moved);
    EXPECT_EQ(state.isSignedIn, c.signed_in);
    EXPECT_EQ(state.canTalk, c.roads.can_talk);
    EXPECT_EQ(state.stage.kind == StageKind::NotchPermissions, c.moved);
  }
}

TEST(OnboardingReadyEvent, ReadsStepAndCompletion) {
  EXPECT_EQ(read_ready_event({{"step", "micCheck"}, {"completed", true}, {"x", 1}}), (ReadyEvent{"micCheck", true}));
  EXPECT_FALSE(read_ready_event({{"step", "micCheck"}}).has_value());
  EXPECT_FALSE(read_ready_event({{"step", 1}, {"completed", true}}).has_value());
  EXPECT_EQ(read_ready_event({{"step", "micCheck"}, {"completed", false}, {"stamp", 7}}),
            (ReadyEvent{"micCheck", false, 7}));
  EXPECT_FALSE(read_ready_event({{"step", "micCheck"}, {"completed", false}, {"stamp", "7"}}).has_value());
}

TEST(OnboardingReadyStamp, ReadsTheStampFromTheRowsAlphas) {
  struct Case {
    std::array<std::uint8_t, selftest::ready_stamp::kStampBits> alphas;
    int stamp;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0}, 0},
      {{12, 0, 0, 0, 0}, 1},
      {{0, 0, 0, 0, 12}, 16},
      // Drawn a step off the page's alpha.
      {{13, 11, 12, 0, 13}, 23},
      {{5, 5, 5, 5, 5}, 0},
      {{6, 0, 0, 0, 0}, 1},
      {{255, 255, 255, 255, 255}, 31},
  };
  for (const Case& c : cases) EXPECT_EQ(stamp_of_alphas(c.alphas), c.stamp) << c.stamp;
}

}  // namespace
}  // namespace zanvel::onboarding_actions

namespace zanvel::onboarding_actions {
namespace {

TEST_F(OnboardingAppTest, MicrophoneLevelsFromTheLevelWatchConfirmTheCheck) {
  load();
  bridge_->with_state([](OnboardingState& state) { state.jump_to_step(onboarding::OnboardingStep::MicCheck); });
  auto [sender, receiver] = runtime::watch<float>(0.0f);
  auto task = runtime::spawn(runtime_->executor(), voice_bridge::onboarding_mic_check(*shell_, receiver));
  for (int i = 1; i <= 15; ++i) {
    const float level = 0.3f + 0.01f * static_cast<float>(i);
    sender.send(level);
    ASSERT_TRUE(pump_until([&] { return bridge_->snapshot().micLevel == level; }, 5s)) << i;
  }
  EXPECT_TRUE(bridge_->snapshot().micConfirmed);
  task.abort();
}

}  // namespace
}  // namespace zanvel::onboarding_actions
