#include "app/dashboard/pages.h"

#include <filesystem>
#include <fstream>

#include "app/dashboard/dashboard_fixture_for_tests.h"
#include "core/capture/settings.h"
#include "core/capture/store.h"
#include "core/chronicle/day_key.h"
#include "core/mcp/db.h"
#include "zanvel/deployment.h"

namespace zanvel::dashboard {
namespace {

using Json = nlohmann::ordered_json;
using testing::DashboardFixture;

class PagesTest : public DashboardFixture {
 protected:
  // settings.json turned into a folder: every later settings write fails.
  void break_settings_writes() {
    std::filesystem::remove(home_ / "settings.json");
    std::filesystem::create_directory(home_ / "settings.json");
  }

  struct Effects {
    std::vector<std::string> done;
    std::optional<std::string> shortcut_failure;
    StartupEffects effects() {
      return {.desktop_shortcut =
                  [this](bool shown) -> std::expected<void, std::string> {
                    done.push_back(shown ? "shortcut on" : "shortcut off");
                    if (shortcut_failure) return std::unexpected(*shortcut_failure);
                    return {};
                  },
              .launch_at_login = [this](bool on) { done.push_back(on ? "login on" : "login off"); }};
    }
  };
};

TEST_F(PagesTest, FreshHomeRecords) {
  EXPECT_EQ(record("dashboard_help_get"),
            Json::parse(R"({"wakePhrase":"Hey Zanvel","talkKeyLabel":"right Ctrl","platformLabel":"Linux"})"));
  Json privacy = record("dashboard_privacy_get");
  EXPECT_EQ(keys_of(privacy), (std::vector<std::string>{"platformLabel", "permissions", "capturePaused", "ignoreList",
                                                        "launchAtLogin", "showInDock"}));
  EXPECT_EQ(privacy["capturePaused"], false);
  EXPECT_EQ(privacy["ignoreList"], Json::array());
  EXPECT_EQ(privacy["launchAtLogin"], true);
  EXPECT_EQ(privacy["showInDock"], false);
  Json agents = record("dashboard_agents_get");
  EXPECT_EQ(keys_of(agents),
            (std::vector<std::string>{"vekInstalled", "deskPath", "idleThresholdSeconds", "socketPath", "sessions"}));
  EXPECT_EQ(agents["deskPath"], "~/projects/zanvel-chat");
  EXPECT_EQ(agents["idleThresholdSeconds"], 120.0);
  EXPECT_EQ(agents["socketPath"], (home_ / "agent-bridge.sock").string());
  EXPECT_EQ(agents["sessions"], Json::array());
  Json home = record("dashboard_home");
  EXPECT_EQ(keys_of(home), (std::vector<std::string>{"providerReady", "providerTitle", "providerSubtitle", "permissions",
                                                     "signedIn", "waitlisted", "cloudEnabled", "cloudStatusText",
                                                     "cloudFailure", "cloudSynced", "testFlightUrl"}));
  EXPECT_EQ(home["signedIn"], false);
  EXPECT_EQ(home["cloudStatusText"], "Sign in to Zanvel Cloud to sync memory with your iPhone and agents.");
  EXPECT_EQ(home["cloudFailure"], nullptr);
  EXPECT_TRUE(home["testFlightUrl"].is_string());
  EXPECT_EQ(record("dashboard_timeline_get"), Json::parse(R"({"summaries":[],"activities":[]})"));
}

TEST_F(PagesTest, PermissionRowsTellWhatTheOwnersKnow) {
  dash_->permissions->tell(Permission::Screen, true);
  dash_->permissions->tell(Permission::Accessibility, false);
  Json rows = record("dashboard_home")["permissions"];
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], Json::parse(R"({"id":"microphone","title":"Microphone","detail":"Lets Zanvel hear you when you hold the talk key, and listen for her wake word.","state":"unknown"})"));
  EXPECT_EQ(rows[1]["id"], "screen");
  EXPECT_EQ(rows[1]["state"], "granted");
  EXPECT_EQ(rows[2]["id"], "accessibility");
  EXPECT_EQ(rows[2]["state"], "missing");
  EXPECT_EQ(record("dashboard_privacy_get")["permissions"], rows);
}

// Each fetch of the home and privacy records (the privacy page's Refresh among them) checks
// every permission again and shows what the checks found.
TEST_F(PagesTest, TheHomeAndPrivacyRecordsCheckThePermissionsAgain) {
  auto found = std::make_shared<std::atomic<bool>>(false);
  auto checks = std::make_shared<std::atomic<int>>(0);
  dash_->permissions->set_checks([this, found, checks]() -> boost::asio::awaitable<void> {
    ++*checks;
    for (const Permission permission : {Permission::Microphone, Permission::Screen, Permission::Accessibility}) {
      dash_->permissions->tell(permission, found->load());
    }
    co_return;
  });
  const auto states = [](const Json& record) {
    std::vector<std::string> seen;
    for (const Json& row : record["permissions"]) seen.push_back(row["state"]);
    return seen;
  };
  EXPECT_EQ(states(record("dashboard_home")), (std::vector<std::string>{"missing", "missing", "missing"}));
  found->store(true);
  EXPECT_EQ(states(record("dashboard_privacy_get")), (std::vector<std::string>{"granted", "granted", "granted"}));
  EXPECT_EQ(checks->load(), 2);
}

TEST_F(PagesTest, HelpShowsTheStoredPhraseOnlyWhenItIsText) {
  struct Case {
    Json stored;
    std::string shown;
  };
  for (const Case& c : {Case{5, "Hey Zanvel"}, Case{"", ""}, Case{" Hi there ", " Hi there "}}) {
    ASSERT_TRUE(settings_->set("wakePhrase", c.stored));
    EXPECT_EQ(record("dashboard_help_get")["wakePhrase"], c.shown) << c.stored;
  }
}

TEST_F(PagesTest, HelpActionsOtherThanTheThreeDoNothing) {
  // Without an app handle the call is refused before the body; the body's answer needs one.
  EXPECT_FALSE(call("dashboard_help_action", {{"action", "Quit"}}));
  EXPECT_FALSE(call("dashboard_help_action", Json::object()));
}

TEST_F(PagesTest, IgnoreListIsTrimmedWithDuplicatesKept) {
  Json privacy = record("dashboard_privacy_set_ignore_list", {{"entries", {" Firefox ", "", "   ", "Firefox", "gimp"}}});
  EXPECT_EQ(privacy["ignoreList"], Json::parse(R"(["Firefox","Firefox","gimp"])"));
  EXPECT_EQ(capture::settings::load(home_.path())->ignored, (std::vector<std::string>{"Firefox", "Firefox", "gimp"}));
}

TEST_F(PagesTest, PauseTimes) {
  struct Case {
    Json args;
    bool paused;
  };
  for (const Case& c : {Case{{{"minutes", 0}}, false}, Case{{{"minutes", -5}}, false}, Case{{{"minutes", 30}}, true},
                        Case{Json::object(), true}, Case{{{"minutes", nullptr}}, true}}) {
    const double before = capture::wall_seconds();
    Json privacy = record("dashboard_privacy_pause_capture", c.args);
    EXPECT_EQ(privacy["capturePaused"], c.paused) << c.args;
    const auto stored = capture::settings::load(home_.path()).value();
    ASSERT_TRUE(stored.paused_until);
    if (!c.args.contains("minutes") || c.args["minutes"].is_null()) {
      EXPECT_EQ(*stored.paused_until, capture::kPausedForever);
    } else {
      const double minutes = std::max<double>(c.args["minutes"].get<double>(), 0);
      EXPECT_GE(*stored.paused_until, before + 60 * minutes);
      EXPECT_LE(*stored.paused_until, capture::wall_seconds() + 60 * minutes);
    }
  }
  // The pause keeps the ignore list.
  record("dashboard_privacy_set_ignore_list", {{"entries", {"gimp"}}});
  EXPECT_EQ(record("dashboard_privacy_pause_capture", {{"minutes", 1}})["ignoreList"], Json::array({"gimp"}));
}

TEST_F(PagesTest, ArgumentsOfTheWrongTypeAreRefusedBeforeAnyEffect) {
  struct Case {
    std::string command;
    Json args;
  };
  for (const Case& c : {Case{"dashboard_privacy_pause_capture", {{"minutes", 2.5}}},
                        Case{"dashboard_privacy_pause_capture", {{"minutes", "5"}}},
                        Case{"dashboard_privacy_set_ignore_list", Json::object()},
                        Case{"dashboard_privacy_set_startup", {{"launchAtLogin", false}, {"showInDock", "yes"}}},
                        Case{"dashboard_agents_update", {{"deskPath", "~/x"}, {"idleThresholdSeconds", "45"}}},
                        Case{"dashboard_agents_update", {{"deskPath", 3}}}}) {
    auto reply = call(c.command, c.args);
    EXPECT_FALSE(reply) << c.command << " " << c.args;
  }
  EXPECT_FALSE(std::filesystem::exists(capture::settings::file_of(home_.path())));
  EXPECT_FALSE(settings_->get_flag("launchAtLogin"));
  EXPECT_FALSE(settings_->get_string("deskPath"));
}

TEST_F(PagesTest, StartupSwitchesWriteInOrderAndStopAtTheFirstFailure) {
  Effects effects;
  auto both = set_startup(*dash_, false, true, effects.effects());
  ASSERT_TRUE(both) << both.error();
  EXPECT_EQ((*both)["launchAtLogin"], false);
  EXPECT_EQ((*both)["showInDock"], true);
  EXPECT_EQ(effects.done, (std::vector<std::string>{"login off", "shortcut on"}));

  Effects only_dock;
  auto dock = set_startup(*dash_, std::nullopt, false, only_dock.effects());
  ASSERT_TRUE(dock);
  EXPECT_EQ((*dock)["launchAtLogin"], false);
  EXPECT_EQ(only_dock.done, (std::vector<std::string>{"shortcut off"}));

  Effects no_desktop;
  no_desktop.shortcut_failure = "The desktop shortcut was not updated: no room";
  auto unchanged = set_startup(*dash_, std::nullopt, true, no_desktop.effects());
  ASSERT_FALSE(unchanged);
  EXPECT_EQ(unchanged.error(), "The desktop shortcut was not updated: no room");
  EXPECT_EQ(record("dashboard_privacy_get")["showInDock"], false) << "the row shows what is true";

  break_settings_writes();
  Effects failed;
  auto refused = set_startup(*dash_, true, true, failed.effects());
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("settings.json"), std::string::npos) << refused.error();
  EXPECT_TRUE(failed.done.empty());
}

TEST_F(PagesTest, StartupFlagsReadLeniently) {
  struct Case {
    Json stored;
    bool launch;
    bool dock;
  };
  for (const Case& c : {Case{1, true, true}, Case{0, false, false}, Case{"yes", true, true}, Case{"maybe", true, false},
                        Case{2, true, false}}) {
    ASSERT_TRUE(settings_->set("launchAtLogin", c.stored));
    ASSERT_TRUE(settings_->set("showInDock", c.stored));
    Json privacy = record("dashboard_privacy_get");
    EXPECT_EQ(privacy["launchAtLogin"], c.launch) << c.stored;
    EXPECT_EQ(privacy["showInDock"], c.dock) << c.stored;
  }
}

TEST_F(PagesTest, IdleThresholdReading) {
  struct Case {
    Json stored;
    double shown;
  };
  for (const Case& c : {Case{" 300 ", 300}, Case{0, 120}, Case{-5, 120}, Case{true, 120}, Case{"NaN", 120},
                        Case{45.5, 45.5}}) {
    ASSERT_TRUE(settings_->set("agentIdleThresholdSeconds", c.stored));
    EXPECT_EQ(record("dashboard_agents_get")["idleThresholdSeconds"], c.shown) << c.stored;
  }
}

TEST_F(PagesTest, AgentsUpdateStoresValuesUnchanged) {
  Json agents = record("dashboard_agents_update", {{"deskPath", ""}, {"idleThresholdSeconds", -3}});
  EXPECT_EQ(agents["deskPath"], "");
  EXPECT_EQ(agents["idleThresholdSeconds"], 120.0);
  EXPECT_EQ(settings_->get_number("agentIdleThresholdSeconds"), -3.0);
  agents = record("dashboard_agents_update", {{"idleThresholdSeconds", 45.5}});
  EXPECT_EQ(agents["idleThresholdSeconds"], 45.5);
  EXPECT_EQ(agents["deskPath"], "");

  break_settings_writes();
  auto refused = update_agents(*dash_, std::string("~/code"), 10.0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(settings_->get_number("agentIdleThresholdSeconds"), 45.5);
}

TEST_F(PagesTest, VekIsFoundWhereTheSubAgentsStartIt) {
  std::filesystem::create_directories(home_ / "dir-only" / "vek");
  std::filesystem::permissions(home_.write("bin/vek", "#!/bin/sh\n"), std::filesystem::perms::owner_all);
  const std::string with_dir = (home_ / "dir-only").string();
  const std::string with_file = with_dir + ":" + (home_ / "bin").string();
  struct Case {
    std::optional<std::string> chosen;
    std::string path;
    bool installed;
  };
  const Case cases[] = {
      {std::nullopt, with_dir, false},
      {std::nullopt, with_file, true},
      {std::nullopt, "", false},
      // The chosen program alone counts, whatever PATH holds.
      {(home_ / "bin/vek").string(), "", true},
      {(home_ / "missing/vek").string(), with_file, false},
  };
  util::testing::ScopedEnv home("HOME", (home_ / "no-home").string());
  for (const Case& c : cases) {
    util::testing::ScopedEnv chosen("ZANVEL_VEK_BIN", c.chosen);
    util::testing::ScopedEnv path("PATH", c.path);
    EXPECT_EQ(agents_view(*dash_)["vekInstalled"], c.installed) << c.chosen.value_or("-") << " " << c.path;
  }
  std::filesystem::permissions(home_.write("no-home/.local/bin/vek", "#!/bin/sh\n"), std::filesystem::perms::owner_all);
  util::testing::ScopedEnv chosen("ZANVEL_VEK_BIN", std::nullopt);
  util::testing::ScopedEnv path("PATH", "");
  EXPECT_EQ(agents_view(*dash_)["vekInstalled"], true) << "the user's own bin folder comes before PATH";
}

TEST(CloudStatusText, FirstRuleThatApplies) {
  struct Case {
    provider::AccountReadiness account;
    bool enabled;
    bool synced;
    std::string_view text;
  };
  using R = provider::AccountReadiness;
  for (const Case& c : {
           Case{R::SignedOut, true, true, "Sign in to Zanvel Cloud to sync memory with your iPhone and agents."},
           Case{R::Waitlisted, true, true, "Sign in to Zanvel Cloud to sync memory with your iPhone and agents."},
           Case{R::GatewayNotConfigured, true, true, "Sign in to Zanvel Cloud to sync memory with your iPhone and agents."},
           Case{R::Ready, false, true, "Off. Turn on to sync an encrypted copy with your iPhone and agents."},
           Case{R::Ready, true, false, "Enabled \u00b7 waiting for first sync."},
           Case{R::Ready, true, true, "Encrypted sync active."},
       }) {
    EXPECT_EQ(cloud_status_text(c.account, c.enabled, c.synced), c.text);
  }
}

TEST_F(PagesTest, TestFlightAddressIsCheckedAndNormalised) {
  ASSERT_TRUE(settings_->set("testFlightURL", "http://example.com/beta"));
  EXPECT_EQ(record("dashboard_home")["testFlightUrl"], nullptr);
  ASSERT_TRUE(settings_->set("testFlightURL", "http://127.0.0.1:8080/beta"));
  EXPECT_EQ(record("dashboard_home")["testFlightUrl"], "http://127.0.0.1:8080/beta");
  ASSERT_TRUE(settings_->set("testFlightURL", "https://beta.example.com/join?x=1"));
  EXPECT_EQ(record("dashboard_home")["testFlightUrl"], nullptr);
  ASSERT_TRUE(settings_->set("testFlightURL", ""));
  EXPECT_EQ(record("dashboard_home")["testFlightUrl"], std::string(deployment::kTestFlightUrl));
}

// In a build without Zanvel Cloud the Home page and the Account page say the same of talking.
TEST_F(PagesTest, HomeAndAccountAgreeOnTalkingWithoutTheCloud) {
  cloud_sign_in_ = provider::CloudSignIn::NotInThisBuild;
  build();
  Json account = record("dashboard_account_update_provider",
                        {{"payload", {{"backend", "custom"}, {"baseUrl", "http://127.0.0.1:11434/v1"}, {"chatModel", "qwen3:8b"}}}});
  EXPECT_EQ(account["voiceText"], "Spoken conversation needs Zanvel Cloud, and this build has none. Chat works with qwen3:8b.");
  EXPECT_EQ(account["providerSubtitle"], "qwen3:8b");
  Json home = record("dashboard_home");
  EXPECT_EQ(home["providerReady"], true);
  EXPECT_EQ(home["providerTitle"], "Custom API");
  EXPECT_EQ(home["providerSubtitle"], "qwen3:8b \u00b7 Chat only: talking needs Zanvel Cloud, and this build has none");
}

TEST_F(PagesTest, HomeShowsTheSyncFileAndTheSetting) {
  ASSERT_TRUE(settings_->set("cloudContextEnabled", true));
  home_.write("cloud-sync.json", "{}");
  Json home = record("dashboard_home");
  EXPECT_EQ(home["cloudEnabled"], true);
  EXPECT_EQ(home["cloudSynced"], true);
}

class TimelineTest : public DashboardFixture {
 protected:
  void exec(const std::string& sql) {
    ASSERT_TRUE(dash_->activity);
    auto done = dash_->activity->with_connection([&](sqlite3* db) { return mcp::db::execute(db, sql); });
    ASSERT_TRUE(done) << sql << ": " << done.error();
  }
  void add_snapshot(int id, const std::string& app, const std::string& content, double seen) {
    exec(fmt::format("INSERT INTO snapshots (snapshot_id, content, app, window_title, url, domain, captured_at, "
                     "last_seen_at, fingerprint) VALUES ({}, '{}', '{}', ' Title ', '', '', {}, {}, 'f{}')",
                     id, content, app, seen - 5, seen, id));
  }
};

TEST_F(TimelineTest, RecentSnapshotsOldestFirstAtMostTwenty) {
  const double now = capture::wall_seconds();
  add_snapshot(1, "old", "x", now - 6 * 3600);
  for (int i = 0; i < 25; ++i) add_snapshot(10 + i, "app" + std::to_string(i), "x", now - 3000 + i * 60);
  add_snapshot(99, "Term", "\n  \n  first line  \nsecond", now - 10);
  Json activities = record("dashboard_timeline_get")["activities"];
  ASSERT_EQ(activities.size(), 20u);
  EXPECT_EQ(activities[0]["app"], "app6");
  EXPECT_EQ(activities[19]["id"], 99);
  EXPECT_EQ(activities[19]["preview"], "first line");
  EXPECT_EQ(activities[19]["title"], "Title");
  EXPECT_EQ(keys_of(activities[0]), (std::vector<std::string>{"id", "timestamp", "app", "title", "preview"}));
}

TEST_F(TimelineTest, DaySummariesNewestFirstAndEmptyOnesLeftOut) {
  const auto today = chronicle::local_day(capture::wall_seconds());
  const auto monday = std::chrono::sys_days(today) -
                      (std::chrono::weekday(std::chrono::sys_days(today)) - std::chrono::Monday);
  const double first = chronicle::day_key(std::chrono::year_month_day(monday)).value();
  const double second = chronicle::day_key(std::chrono::year_month_day(monday + std::chrono::days(1))).value();
  const double third = chronicle::day_key(std::chrono::year_month_day(monday + std::chrono::days(2))).value();
  exec(fmt::format("INSERT INTO chronicle (level, period_key, summary_text, snapshot_ids) VALUES "
                   "('day', {}, 'Monday work', '[]'), ('day', {}, 'Tuesday work', '[]'), ('day', {}, '', '[]')",
                   first, second, third));
  Json summaries = record("dashboard_timeline_get")["summaries"];
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_EQ(summaries[0]["text"], "Tuesday work");
  EXPECT_EQ(summaries[1]["text"], "Monday work");
  EXPECT_EQ(summaries[1]["level"], "day");
  EXPECT_EQ(summaries[1]["timestamp"], first);
  EXPECT_EQ(summaries[1]["id"], fmt::format("day-{}", static_cast<std::int64_t>(first)));
  EXPECT_EQ(keys_of(summaries[0]), (std::vector<std::string>{"id", "level", "timestamp", "text"}));
}

TEST_F(DashboardFixture, WithoutAnActivityStoreTheTimelineIsEmpty) {
  dash_.reset();
  states_.reset();
  for (const char* name : {"activity.sqlite", "activity.sqlite-wal", "activity.sqlite-shm"}) std::filesystem::remove(home_ / name);
  home_.write("activity.sqlite", "this is not a database");
  build();
  ASSERT_FALSE(dash_->activity);
  EXPECT_EQ(record("dashboard_timeline_get"), Json::parse(R"({"summaries":[],"activities":[]})"));
  EXPECT_EQ(util::testing::file_text(home_ / "activity.sqlite"), "this is not a database");
}

}  // namespace
}  // namespace zanvel::dashboard
