#include "app/dashboard/updates_page.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <limits>

#include "app/dashboard/dashboard_fixture_for_tests.h"
#include "app/updater/service_config.h"
#include "build_paths.h"
#include "core/updater/archive_fixture.h"
#include "core/updater/release_fixture.h"
#include "core/updater/selftest_mock.h"
#include "zanvel/deployment.h"

namespace zanvel::dashboard {
namespace {

using Json = nlohmann::ordered_json;
using testing::DashboardFixture;
using updater::ReleaseCandidate;

ReleaseCandidate offer(const std::string& version, std::uint64_t build) {
  ReleaseCandidate candidate;
  candidate.version = *updater::parse_version(version);
  candidate.build = build;
  candidate.notes = {"Faster start", "", "Fewer crashes"};
  candidate.url = boost::urls::url("https://r.example/zanvel-" + version + ".tar.gz");
  candidate.size = 1234;
  return candidate;
}

class UpdatesPageTest : public DashboardFixture {
 protected:
  void hold(std::optional<ReleaseCandidate> candidate) {
    std::lock_guard lock(dash_->updates->mutex);
    dash_->updates->available = std::move(candidate);
  }
  void break_settings_writes() {
    std::filesystem::remove(home_ / "settings.json");
    std::filesystem::create_directory(home_ / "settings.json");
  }
};

TEST_F(UpdatesPageTest, FreshRecordHasThePageFixtureKeysAndNothingOffered) {
  std::ifstream fixture(std::string(ZANVEL_SOURCE_DIR) + "/ui/src/views/dashboard/fixtures/updates.json");
  ASSERT_TRUE(fixture);
  const Json page = Json::parse(fixture);
  const Json view = record("dashboard_updates_get");
  EXPECT_EQ(keys_of(view), keys_of(page));
  EXPECT_TRUE(view["version"].get<std::string>().starts_with("0.1.7"));
  EXPECT_EQ(view["channel"], "release");
  EXPECT_EQ(view["shortCommit"], "");
  EXPECT_EQ(view["lastChecked"], nullptr);
  const auto unavailable = updater_service::unavailable_text(updater_service::built_in_release_key());
  EXPECT_EQ(view["unavailable"], unavailable ? Json(*unavailable) : Json(nullptr));
  EXPECT_EQ(view["statusMessage"], "");
  EXPECT_EQ(view["errorMessage"], nullptr);
  EXPECT_EQ(view["hasActionableUpdate"], false);
  EXPECT_EQ(view["available"], nullptr);
  EXPECT_EQ(view["githubUsername"], "");
  EXPECT_EQ(view["claPhrase"], page["claPhrase"]);
  EXPECT_EQ(view["repoUrl"], std::string(deployment::kRepoUrl));
}

TEST_F(UpdatesPageTest, TheOfferShowsWithItsNotesAsOneText) {
  hold(offer("0.1.8", 42));
  const Json available = record("dashboard_updates_get")["available"];
  EXPECT_EQ(available, Json::parse(R"({"version":"0.1.8","build":42,"notes":"Faster start\n\nFewer crashes",)"
                                   R"("url":"https://r.example/zanvel-0.1.8.tar.gz","size":1234})"));
}

TEST_F(UpdatesPageTest, AnOfferIsActionableUnlessItsBuildWasSkipped) {
  struct Case {
    std::optional<nlohmann::json> skipped;
    std::uint64_t build;
    bool actionable;
  };
  const Case cases[] = {
      {std::nullopt, 42, true},
      // Nothing skipped: a build 0 is offered all the same.
      {std::nullopt, 0, true},
      {0, 0, false},
      {42, 42, false},
      {42, 43, true},
      {"  42 ", 42, false},
      {"4x2", 0, false},
      {"4x2", 42, true},
      // Above the signed range a build compares as 0.
      {0, std::numeric_limits<std::uint64_t>::max(), false},
      // A stored value that is no number or text skips build 0.
      {true, 0, false},
      {nlohmann::json::array({42}), 0, false},
      {nlohmann::json::array({42}), 42, true},
      {nlohmann::json::object({{"build", 42}}), 0, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(settings_->set("skippedUpdateBuild", c.skipped));
    hold(offer("0.1.8", c.build));
    EXPECT_EQ(record("dashboard_updates_get")["hasActionableUpdate"], c.actionable)
        << (c.skipped ? c.skipped->dump() : "absent") << " build " << c.build;
  }
}

TEST_F(UpdatesPageTest, SkipStoresTheOfferedBuildAndALaterBuildIsActionableAgain) {
  Json view = record("dashboard_updates_skip");
  EXPECT_EQ(settings_->get_number("skippedUpdateBuild"), std::nullopt) << "nothing offered, nothing skipped";
  EXPECT_EQ(view["errorMessage"], nullptr);

  hold(offer("0.1.8", 42));
  view = record("dashboard_updates_skip");
  EXPECT_EQ(settings_->get_number("skippedUpdateBuild"), 42);
  EXPECT_EQ(view["hasActionableUpdate"], false);
  EXPECT_EQ(view["available"]["build"], 42) << "a skipped offer still shows";

  hold(offer("0.1.9", 43));
  EXPECT_EQ(record("dashboard_updates_get")["hasActionableUpdate"], true);
}

TEST_F(UpdatesPageTest, FailedWritesShowInTheErrorMessage) {
  hold(offer("0.1.8", 42));
  {
    std::lock_guard lock(dash_->updates->mutex);
    dash_->updates->status_message = "Zanvel 0.1.8 is available.";
  }
  break_settings_writes();
  for (auto [command, args] : {std::pair{"dashboard_updates_skip", Json::object()},
                               std::pair{"dashboard_updates_set_github_username", Json{{"username", "octo"}}}}) {
    {
      std::lock_guard lock(dash_->updates->mutex);
      dash_->updates->error_message.reset();
    }
    const Json view = record(command, args);
    ASSERT_TRUE(view["errorMessage"].is_string()) << command;
    EXPECT_FALSE(view["errorMessage"].get<std::string>().empty()) << command;
    EXPECT_EQ(view["statusMessage"], "") << command;
  }
}

TEST_F(UpdatesPageTest, GitHubUserNameIsTrimmedThenStrippedOfAtSigns) {
  struct Case {
    std::string typed;
    std::string shown;
    bool stored;
  };
  const Case cases[] = {
      {"  @@octo@ ", "octo", true},
      {"@@", "", false},
      {"   ", "", false},
      {"@ octo", " octo", true},
      {"octo cat", "octo cat", true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(settings_->set("githubUsername", "earlier"));
    const Json view = record("dashboard_updates_set_github_username", {{"username", c.typed}});
    EXPECT_EQ(view["githubUsername"], c.shown) << "'" << c.typed << "'";
    EXPECT_EQ(settings_->get_string("githubUsername").has_value(), c.stored) << "'" << c.typed << "'";
  }
  EXPECT_FALSE(call("dashboard_updates_set_github_username")) << "the name is required";
}

TEST(UpdatesCheckedAt, TheClockTimeOnTheDayOfTheCheckAndTheDateAfterIt) {
  util::testing::ScopedEnv utc("TZ", "UTC");
  ::tzset();
  using std::chrono::sys_days;
  const auto checked = sys_days{std::chrono::year{2026} / 12 / 29} + std::chrono::hours{9} + std::chrono::minutes{5};
  EXPECT_EQ(updater_service::checked_at_text(checked, checked), "at 09:05");
  EXPECT_EQ(updater_service::checked_at_text(checked, checked + std::chrono::hours{14}), "at 09:05");
  EXPECT_EQ(updater_service::checked_at_text(checked, checked + std::chrono::hours{15}), "on 2026-12-29 at 09:05");
}

TEST(UpdatesRecordCheck, EachOutcomeIntoTheStatus) {
  using updater::UpdateCheck;
  using updater::UpdateError;
  struct Case {
    std::string name;
    std::expected<UpdateCheck, UpdateError> result;
    std::string status;
    bool error;
    std::optional<std::uint64_t> held_build;
  };
  const Case cases[] = {
      {"error keeps the offer", std::unexpected(UpdateError::missing_release_key()), "", true, 42},
      {"up to date drops it", UpdateCheck{updater::UpToDate{"0.1.7", "0.1.7"}},
       std::string(updater_service::kUpToDateText), false, std::nullopt},
      {"ahead of the latest drops it", UpdateCheck{updater::AheadOfLatest{"0.1.7", "0.1.6"}},
       std::string(updater_service::kUpToDateText), false, std::nullopt},
      {"a release replaces it", UpdateCheck{updater::Available{offer("0.1.9", 43)}}, "Zanvel 0.1.9 is available.",
       false, 43},
  };
  for (const Case& c : cases) {
    updater_service::UpdateStatus status;
    status.available = offer("0.1.8", 42);
    status.status_message = "Zanvel 0.1.8 is available.";
    status.error_message = "earlier failure";
    const auto before = std::chrono::system_clock::now();
    record_check(status, c.result);
    EXPECT_TRUE(status.last_check && *status.last_check >= before) << c.name;
    EXPECT_EQ(status.status_message, c.status) << c.name;
    EXPECT_EQ(status.error_message.has_value(), c.error) << c.name;
    if (c.error) {
      EXPECT_EQ(*status.error_message, c.result.error().message()) << c.name;
    }
    EXPECT_EQ(status.available ? std::optional(status.available->build) : std::nullopt, c.held_build) << c.name;
  }
}

namespace selftest_mock = updater::selftest_mock;

const std::string kPayload = "#!/bin/sh\necho new build\n";

std::string release_root(const std::string& version) {
  return "zanvel-" + version + "-linux-" + std::string(updater::arch_word(updater::build_arch()));
}

// The page's commands with the updater service of the run, over a loopback release server.
class UpdatesWithUpdaterTest : public UpdatesPageTest {
 protected:
  void SetUp() override {
    UpdatesPageTest::SetUp();
    key_ = std::move(*updater::throwaway_key_pair());
    other_ = std::move(*updater::throwaway_key_pair());
    updater_service::ServiceParts parts;
    parts.runtime = runtime_.get();
    parts.home = home_.path();
    parts.settings = settings_;
    parts.status = dash_->updates;
    parts.release_key = key_.public_key();
    parts.install_paths = [this]() -> std::expected<updater::LinuxInstallPaths, updater::UpdateError> {
      return updater::LinuxInstallPaths{home_ / "user/bin", home_ / "user/share", home_ / "user/config",
                                        home_ / "user/state", updater::StartAtLogin::On};
    };
    parts.start_installed = [this](const std::filesystem::path& program) { started_.push_back(program); };
    parts.log = [this](std::string_view line) {
      std::lock_guard lock(log_mutex_);
      log_.emplace_back(line);
    };
    service_ = updater_service::Service::create(std::move(parts));
    ASSERT_TRUE(states_->manage(service_));
  }

  selftest_mock::MockServer serve(const std::string& version, std::uint64_t build,
                                  const updater::Ed25519KeyPair* manifest_key, updater::ManifestTerms terms = {}) {
    const std::string archive = *updater::build_linux_archive(release_root(version), kPayload);
    selftest_mock::ReleaseInput input{updater::TargetOs::linux, updater::build_arch(), version, build, archive,
                                      manifest_key, &key_, std::move(terms)};
    auto server = selftest_mock::start_release_server(runtime_->executor(), input);
    EXPECT_TRUE(server) << server.error().message();
    EXPECT_TRUE(settings_->set("updateURL", std::string(server->base_url().buffer())));
    return std::move(*server);
  }

  std::vector<std::string> log_lines() {
    std::lock_guard lock(log_mutex_);
    return log_;
  }

  updater::Ed25519KeyPair key_;
  updater::Ed25519KeyPair other_;
  std::shared_ptr<updater_service::Service> service_;
  std::vector<std::filesystem::path> started_;
  std::mutex log_mutex_;
  std::vector<std::string> log_;
};

TEST_F(UpdatesWithUpdaterTest, ChecksOfferKeepOnFailureAndDropWhenUpToDate) {
  {
    auto server = serve("0.1.8", 900, &key_);
    const Json view = record("dashboard_updates_check");
    EXPECT_EQ(view["statusMessage"], "Zanvel 0.1.8 is available.");
    EXPECT_TRUE(view["lastChecked"].get<std::string>().starts_with("at ")) << view["lastChecked"];
    EXPECT_EQ(view["unavailable"], nullptr) << "the updater of the run has a key";
    EXPECT_EQ(view["errorMessage"], nullptr);
    EXPECT_EQ(view["hasActionableUpdate"], true);
    EXPECT_EQ(view["available"]["version"], "0.1.8");
    EXPECT_EQ(view["available"]["build"], 900);
    EXPECT_TRUE(view["available"]["url"].get<std::string>().ends_with(release_root("0.1.8") + ".tar.gz"));
  }
  {
    auto server = serve("0.1.9", 901, &other_);
    const Json view = record("dashboard_updates_check");
    EXPECT_EQ(view["statusMessage"], "");
    EXPECT_TRUE(view["errorMessage"].is_string());
    EXPECT_EQ(view["available"]["build"], 900) << "a failed check keeps the offer";
    EXPECT_EQ(view["hasActionableUpdate"], true);
  }
  {
    auto server = serve("0.1.7", updater::kBuildNumber, &key_);
    const Json view = record("dashboard_updates_check");
    EXPECT_EQ(view["statusMessage"], std::string(updater_service::kUpToDateText));
    EXPECT_EQ(view["errorMessage"], nullptr);
    EXPECT_EQ(view["available"], nullptr);
  }
}

TEST_F(UpdatesWithUpdaterTest, AnExpiredOrOlderManifestIsShownAsAnErrorNotAsUpToDate) {
  {
    auto server = serve("0.1.7", updater::kBuildNumber, &key_, {"2999-01-01T00:00:00Z", 7});
    ASSERT_EQ(record("dashboard_updates_check")["statusMessage"], std::string(updater_service::kUpToDateText));
  }
  const std::pair<updater::ManifestTerms, std::string> refused[] = {
      {{"2000-01-01T00:00:00Z", 8}, "manifest invalid: the release manifest expired at 2000-01-01T00:00:00Z"},
      {{"2999-01-01T00:00:00Z", 6}, "manifest invalid: release manifest sequence 6 is older than sequence 7 seen before"},
  };
  for (const auto& [terms, error] : refused) {
    auto server = serve("0.1.7", updater::kBuildNumber, &key_, terms);
    const Json view = record("dashboard_updates_check");
    EXPECT_EQ(view["errorMessage"], error);
    EXPECT_EQ(view["statusMessage"], "");
  }
}

TEST_F(UpdatesWithUpdaterTest, InstallDoesNothingWithoutAnOfferAndShowsWhyItFailed) {
  Json view = record("dashboard_updates_install");
  EXPECT_EQ(view, record("dashboard_updates_get"));
  EXPECT_TRUE(log_lines().empty());

  {
    auto server = serve("0.1.8", 900, &key_);
    ASSERT_EQ(record("dashboard_updates_check")["available"]["build"], 900);
  }
  // The server is gone: the download fails.
  view = record("dashboard_updates_install");
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(view["statusMessage"], "");
  ASSERT_TRUE(view["errorMessage"].is_string());
  EXPECT_EQ(view["available"]["build"], 900);
  const auto lines = log_lines();
  EXPECT_NE(std::ranges::find(lines, "updater: install failed: " + view["errorMessage"].get<std::string>()), lines.end());
}

TEST_F(UpdatesPageTest, WithoutTheUpdaterTheCheckUsesTheBuiltInKeyAndInstallSaysItCannot) {
  const Json checked = record("dashboard_updates_check");
  if (updater_service::built_in_release_key()) {
    EXPECT_TRUE(checked["lastChecked"].is_string());
  } else {
    EXPECT_EQ(checked, record("dashboard_updates_get")) << "no key: no check, one state";
    EXPECT_EQ(checked["lastChecked"], nullptr);
    EXPECT_EQ(checked["errorMessage"], nullptr);
    EXPECT_EQ(checked["unavailable"],
              "Updates are not available in this build: it carries no release key to check releases with.");
  }
  hold(offer("0.1.8", 42));
  const Json installed = record("dashboard_updates_install");
  EXPECT_EQ(installed["errorMessage"], std::string(kNoUpdaterText));
  EXPECT_EQ(installed["available"]["build"], 42);
}

}  // namespace
}  // namespace zanvel::dashboard
