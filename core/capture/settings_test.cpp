#include "core/capture/settings.h"

#include <sys/stat.h>

#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "core/util/read_file.h"
#include "core/util/test_scratch.h"

namespace zanvel::capture::settings {
namespace {

namespace fs = std::filesystem;
using util::testing::names_in;
using util::testing::ScratchDir;

TEST(CaptureSettingsParseTest, ReadsTheAcceptedFormsAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<CaptureSettings> expected;
  };
  const Case cases[] = {
      {R"({"ignored":["spotify","Spotify"],"pausedUntil":null})", CaptureSettings{{"spotify", "Spotify"}, {}}},
      {R"({"pausedUntil":1.5,"extra":[1,2]})", CaptureSettings{{}, 1.5}},
      {R"({"pausedUntil":12,"ignored":["a","a"]})", CaptureSettings{{"a", "a"}, 12.0}},
      {" \t\r\n{} \n", CaptureSettings{}},
      {R"(["a",null])", CaptureSettings{{"a"}, {}}},
      {R"([["a"],null])", CaptureSettings{{"a"}, {}}},
      {R"([["a"]])", CaptureSettings{{"a"}, {}}},
      {R"([])", CaptureSettings{}},
      {R"([[],null,1])", std::nullopt},
      {R"({"ignored":[],"ignored":[]})", std::nullopt},
      {R"({"ignored":[1]})", std::nullopt},
      {R"({"ignored":"a"})", std::nullopt},
      {R"({"pausedUntil":"10"})", std::nullopt},
      {R"({"pausedUntil":true})", std::nullopt},
      {R"({} x)", std::nullopt},
      {R"("text")", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.text), c.expected) << c.text;
}

TEST(CaptureSettingsParseTest, WritesCompactlyWithTheKeysInOrder) {
  EXPECT_EQ(serialise({}), R"({"ignored":[],"pausedUntil":null})");
  EXPECT_EQ(serialise({{"spotify"}, kPausedForever}), R"({"ignored":["spotify"],"pausedUntil":4102444800.0})");
  EXPECT_EQ(serialise({{}, 0.1}), R"({"ignored":[],"pausedUntil":0.1})");
  EXPECT_EQ(serialise({{}, std::numeric_limits<double>::infinity()}), R"({"ignored":[],"pausedUntil":null})");
}

TEST(CaptureSettingsParseTest, PausedOnlyStrictlyBeforeTheEnd) {
  EXPECT_FALSE(is_paused({}, 10));
  EXPECT_TRUE(is_paused({{}, 10.5}, 10));
  EXPECT_FALSE(is_paused({{}, 10.0}, 10));
  EXPECT_FALSE(is_paused({{}, 1.5}, 10));
}

TEST(CaptureSettingsFileTest, MissingFileGivesDefaultsAndSaveRoundTripsOwnerOnly) {
  ScratchDir home;
  EXPECT_EQ(load(home.path()).value(), CaptureSettings{});
  const CaptureSettings settings{{"spotify", "bank.example"}, 1234.25};
  ASSERT_TRUE(save(settings, home.path()));
  EXPECT_EQ(load(home.path()).value(), settings);
  struct stat info {};
  ASSERT_EQ(::stat(file_of(home.path()).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(names_in(home.path()), std::set<std::string>{"capture.json"});
}

TEST(CaptureSettingsFileTest, AFileThatDoesNotReadIsAnErrorNeverTheDefaults) {
  struct Case {
    const char* name;
    std::function<void(const ScratchDir&)> make;
    LoadError::Kind kind;
  };
  const Case cases[] = {
      {"not settings", [](const ScratchDir& home) { home.write("capture.json", "{\"ignored\":[1]}"); },
       LoadError::Kind::NotSettings},
      {"not JSON", [](const ScratchDir& home) { home.write("capture.json", "{\"pausedUntil\":"); },
       LoadError::Kind::NotSettings},
      {"empty", [](const ScratchDir& home) { home.write("capture.json", ""); }, LoadError::Kind::NotSettings},
      {"a folder", [](const ScratchDir& home) { home.folder("capture.json"); }, LoadError::Kind::Unreadable},
  };
  for (const Case& c : cases) {
    ScratchDir home;
    c.make(home);
    const auto loaded = load(home.path());
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_EQ(loaded.error().kind, c.kind) << c.name;
    EXPECT_NE(loaded.error().message.find(file_of(home.path()).string()), std::string::npos) << c.name;
    EXPECT_TRUE(fs::exists(file_of(home.path()))) << c.name << ": a load keeps the file where it is";
  }
}

TEST(CaptureSettingsFileTest, AFileThatHoldsNoSettingsIsKeptAsideBeforeAChange) {
  for (const bool through_update : {false, true}) {
    ScratchDir home;
    home.write("capture.json", "{\"ignored\":[1]}");
    if (through_update) {
      ASSERT_TRUE(update(home.path(), [](CaptureSettings& s) { s.ignored.push_back("a"); }));
    } else {
      ASSERT_TRUE(save({{"a"}, {}}, home.path()));
    }
    EXPECT_EQ(load(home.path()).value(), (CaptureSettings{{"a"}, {}})) << through_update;
    const auto names = names_in(home.path());
    ASSERT_EQ(names.size(), 2u);
    for (const auto& name : names) {
      if (name == "capture.json") continue;
      EXPECT_TRUE(name.starts_with("capture.json.bad-")) << name;
      EXPECT_EQ(util::read_whole_file(home / name).value(), "{\"ignored\":[1]}");
    }
  }
}

TEST(CaptureSettingsFileTest, AFolderInPlaceOfTheFileFailsEveryChangeAndStays) {
  ScratchDir home;
  home.write("capture.json/inside", "x");
  EXPECT_FALSE(save({{"a"}, {}}, home.path()));
  EXPECT_FALSE(update(home.path(), [](CaptureSettings& s) { s.paused_until = kPausedForever; }));
  EXPECT_EQ(pause_tool(home.path(), {{"minutes", 5}}), nlohmann::json({{"error", "Could not persist capture settings."}}));
  EXPECT_EQ(names_in(home.path()), std::set<std::string>{"capture.json"});
  EXPECT_EQ(util::read_whole_file(home / "capture.json/inside").value(), "x");
}

TEST(CaptureSettingsFileTest, ConcurrentUpdatesAreAllKept) {
  ScratchDir home;
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
    writers.emplace_back([&, i] {
      for (int j = 0; j < 5; ++j) {
        update(home.path(), [&](CaptureSettings& s) { s.ignored.push_back(std::to_string(i * 10 + j)); });
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(load(home.path()).value().ignored.size(), 40u);
}

TEST(PauseToolTest, MinutesBecomeTheEndOfThePause) {
  ScratchDir home;
  ASSERT_TRUE(save({{"spotify"}, {}}, home.path()));
  const double before = wall_seconds();
  EXPECT_EQ(pause_tool(home.path(), {{"minutes", 30}}), nlohmann::json({{"paused", true}}));
  const double after = wall_seconds();
  const auto stored = load(home.path()).value();
  EXPECT_EQ(stored.ignored, std::vector<std::string>{"spotify"});
  ASSERT_TRUE(stored.paused_until);
  EXPECT_GE(*stored.paused_until, before + 1800.0);
  EXPECT_LE(*stored.paused_until, after + 1800.0);

  EXPECT_EQ(pause_tool(home.path(), {{"minutes", 0}}), nlohmann::json({{"paused", false}}));
  EXPECT_FALSE(is_paused(load(home.path()).value(), wall_seconds()));
}

TEST(PauseToolTest, NoMinutesPausesIndefinitely) {
  for (const nlohmann::json& args : {nlohmann::json::object(), nlohmann::json{{"minutes", nullptr}},
                                     nlohmann::json::array()}) {
    ScratchDir home;
    EXPECT_EQ(pause_tool(home.path(), args), nlohmann::json({{"paused", true}})) << args;
    EXPECT_EQ(load(home.path()).value().paused_until, kPausedForever) << args;
  }
}

TEST(PauseToolTest, BadMinutesLeaveTheFileAlone) {
  ScratchDir home;
  for (const nlohmann::json& minutes : {nlohmann::json(-1), nlohmann::json(2.5), nlohmann::json(5.0),
                                        nlohmann::json("10"), nlohmann::json(true), nlohmann::json::array(),
                                        nlohmann::json::object(), nlohmann::json(18446744073709551615u)}) {
    EXPECT_EQ(pause_tool(home.path(), {{"minutes", minutes}}),
              nlohmann::json({{"error", "Use nonnegative whole minutes."}}))
        << minutes;
  }
  EXPECT_FALSE(fs::exists(file_of(home.path())));
}

TEST(PauseToolTest, AHomeThatCannotBeWrittenFailsTheSave) {
  ScratchDir scratch;
  const fs::path home = scratch.write("home", "a file where the home folder should be");
  EXPECT_EQ(pause_tool(home, {{"minutes", 5}}), nlohmann::json({{"error", "Could not persist capture settings."}}));
}

}  // namespace
}  // namespace zanvel::capture::settings
