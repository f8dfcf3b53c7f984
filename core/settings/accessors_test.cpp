#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "core/settings/settings_store.h"
#include "core/util/test_scratch.h"

namespace zanvel::settings {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using util::testing::ScratchDir;

class AccessorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = SettingsStore::open(dir.path(), {});
    ASSERT_TRUE(opened) << opened.error().message();
    store = *opened;
  }

  json on_disk() const {
    return json::parse(util::testing::file_text(dir / "settings.json"));
  }

  // The one notice that arrived, or none when nothing (or more than one) arrived.
  std::optional<SettingsChange> only_notice(runtime::BroadcastReceiver<SettingsChange>& receiver) {
    auto first = receiver.try_recv();
    if (!first || receiver.try_recv()) return std::nullopt;
    return *first;
  }

  ScratchDir dir;
  std::shared_ptr<SettingsStore> store;
};

TEST_F(AccessorsTest, VoiceSettersStoreTrimmedTextWithDefaultsAndSendTheirNotice) {
  struct Case {
    std::function<std::expected<void, home::HomeError>(SettingsStore&)> set;
    const char* key;
    const char* stored;
    SettingsChange change;
  };
  const Case cases[] = {
      {[](SettingsStore& s) { return set_wake_phrase(s, "  Hello  "); }, "wakePhrase", "Hello",
       SettingsChange::WakePhrase},
      {[](SettingsStore& s) { return set_wake_phrase(s, " \t "); }, "wakePhrase", "Hey Zanvel",
       SettingsChange::WakePhrase},
      {[](SettingsStore& s) { return set_voice_language(s, " de "); }, "voiceLanguage", "de",
       SettingsChange::VoiceLanguage},
      {[](SettingsStore& s) { return set_voice_language(s, ""); }, "voiceLanguage", "auto",
       SettingsChange::VoiceLanguage},
      {[](SettingsStore& s) { return set_speech_engine(s, true); }, "speechEngine", "apple",
       SettingsChange::SpeechEngine},
      {[](SettingsStore& s) { return set_speech_engine(s, false); }, "speechEngine", "parakeet",
       SettingsChange::SpeechEngine},
  };
  for (const auto& c : cases) {
    auto receiver = store->changes().subscribe();
    ASSERT_TRUE(c.set(*store)) << c.key;
    EXPECT_EQ(on_disk()[c.key], c.stored) << c.key;
    EXPECT_EQ(only_notice(receiver), c.change) << c.key;
  }
}

TEST_F(AccessorsTest, FailedWriteSendsNoNotice) {
  fs::create_directories(dir / "settings.json" / "child");
  auto receiver = store->changes().subscribe();
  EXPECT_FALSE(set_wake_phrase(*store, "Hi"));
  EXPECT_FALSE(set_speech_engine(*store, true));
  EXPECT_FALSE(receiver.try_recv());
  EXPECT_EQ(wake_phrase(*store), "Hi");
}

TEST_F(AccessorsTest, NotifyReachesOnlyReceiversThatExistAlready) {
  store->notify(SettingsChange::WakeWord);  // nobody listens: dropped
  auto receiver = store->changes().subscribe();
  EXPECT_FALSE(receiver.try_recv());
  store->notify(SettingsChange::WakeWord);
  EXPECT_EQ(only_notice(receiver), SettingsChange::WakeWord);
}

TEST_F(AccessorsTest, ReceiverMoreThan32BehindIsToldWhatItMissed) {
  auto receiver = store->changes().subscribe();
  for (int i = 0; i < 40; ++i) {
    store->notify(i < 8 ? SettingsChange::VoiceLanguage : SettingsChange::SpeechEngine);
  }
  auto lagged = receiver.try_recv();
  ASSERT_FALSE(lagged);
  EXPECT_EQ(lagged.error().kind, runtime::RecvError::Lagged);
  EXPECT_EQ(lagged.error().missed, 8u);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(receiver.try_recv(), SettingsChange::SpeechEngine);
  EXPECT_EQ(receiver.try_recv().error().kind, runtime::RecvError::Empty);
}

TEST_F(AccessorsTest, WakePhraseIsReturnedAsStoredOrDefaultedWhenNotAString) {
  EXPECT_EQ(wake_phrase(*store), "Hey Zanvel");
  ASSERT_TRUE(store->set("wakePhrase", json("")));
  EXPECT_EQ(wake_phrase(*store), "");
  ASSERT_TRUE(store->set("wakePhrase", json(" padded ")));
  EXPECT_EQ(wake_phrase(*store), " padded ");
  ASSERT_TRUE(store->set("wakePhrase", json(7)));
  EXPECT_EQ(wake_phrase(*store), "Hey Zanvel");
}

TEST_F(AccessorsTest, SpeechEngineIsAppleOnlyForTrimmedLowerCaseApple) {
  const std::pair<std::optional<json>, bool> cases[] = {
      {std::nullopt, false}, {json(" apple\n"), true}, {json("Apple"), false},
      {json("parakeet"), false}, {json(true), false},
  };
  for (const auto& [value, apple] : cases) {
    ASSERT_TRUE(store->set("speechEngine", value));
    EXPECT_EQ(speech_engine_is_apple(*store), apple) << (value ? value->dump() : "none");
  }
}

TEST_F(AccessorsTest, RemovingSettersDropTheKeyWhenNothingIsLeft) {
  struct Case {
    std::function<std::expected<void, home::HomeError>(SettingsStore&)> set;
    const char* key;
    std::optional<std::string> stored;  // none: key absent
  };
  const Case cases[] = {
      {[](SettingsStore& s) { return set_github_username(s, " @@octo@ "); }, "githubUsername",
       "octo"},
      {[](SettingsStore& s) { return set_github_username(s, "@@@"); }, "githubUsername",
       std::nullopt},
      {[](SettingsStore& s) { return set_trimmed(s, "gatewayURL", " http://127.0.0.1:9 "); },
       "gatewayURL", "http://127.0.0.1:9"},
      {[](SettingsStore& s) { return set_trimmed(s, "gatewayURL", "  "); }, "gatewayURL",
       std::nullopt},
      {[](SettingsStore& s) { return set_rules_text(s, "writerTapRules", " mine \n", "builtin"); },
       "writerTapRules", "mine"},
      {[](SettingsStore& s) { return set_rules_text(s, "writerTapRules", " builtin ", "builtin"); },
       "writerTapRules", std::nullopt},
      {[](SettingsStore& s) { return set_rules_text(s, "writerEditRules", "", "builtin"); },
       "writerEditRules", std::nullopt},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(store->set(c.key, json("before")));
    ASSERT_TRUE(c.set(*store)) << c.key;
    EXPECT_EQ(store->get_string(c.key), c.stored) << c.key;
    EXPECT_EQ(on_disk().contains(c.key), c.stored.has_value()) << c.key;
  }
}

}  // namespace
}  // namespace zanvel::settings
