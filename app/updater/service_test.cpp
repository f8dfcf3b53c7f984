#include "app/updater/service.h"

#include <sys/stat.h>

#include <condition_variable>
#include <future>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include <gtest/gtest.h>

#include "app/updater/service_config.h"
#include "core/plugins/app_pending.h"
#include "core/plugins/stage_fixture_for_tests.h"
#include "core/plugins/plugin_manager.h"
#include "core/runtime/clock.h"
#include "core/runtime/testing.h"
#include "core/updater/archive_fixture.h"
#include "core/updater/download.h"
#include "core/updater/release_fixture.h"
#include "core/updater/selftest_mock.h"
#include "core/updater/staged_release.h"
#include "core/util/crypto.h"
#include "core/util/test_scratch.h"

namespace zanvel::updater_service {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using runtime::testing::run_bounded;
using updater::ReleaseCandidate;

const std::string kPayload = "#!/bin/sh\necho new build\n";

std::string release_root(const std::string& version) {
  return "zanvel-" + version + "-linux-" + std::string(updater::arch_word(updater::build_arch()));
}

// Lines written through the service's log, waited on by count.
class LogLines {
 public:
  void add(std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
    changed_.notify_all();
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::size_t count_starting(std::string_view prefix) const {
    std::lock_guard lock(mutex_);
    return std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) { return l.starts_with(prefix); });
  }
  bool wait_for(std::string_view prefix, std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] {
      return std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) { return l.starts_with(prefix); }) >=
             static_cast<std::ptrdiff_t>(count);
    });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

struct Nudge {
  std::string text;
  bool force = false;
};

namespace selftest_mock = updater::selftest_mock;

class UpdaterServiceTest : public runtime::testing::RuntimeFixture {
 public:
  void SetUp() override {
    RuntimeFixture::SetUp();
    key_ = std::move(*updater::throwaway_key_pair());
    other_ = std::move(*updater::throwaway_key_pair());
    scratch_.folder("home");
    settings_ = std::move(*settings::SettingsStore::open(scratch_ / "home", {}));
  }

  void TearDown() override {
    if (runtime::clock::is_paused()) runtime::clock::resume();
  }

  updater::LinuxInstallPaths user_paths() const {
    return {scratch_ / "user/.local/bin", scratch_ / "user/.local/share", scratch_ / "user/.config",
            scratch_ / "user/.local/state", updater::StartAtLogin::On};
  }

  std::shared_ptr<Service> service(std::optional<std::string> key = {}) {
    ServiceParts parts;
    parts.runtime = runtime_.get();
    parts.home = scratch_ / "home";
    parts.settings = settings_;
    parts.status = status_;
    if (key) {
      parts.release_key = *key;
    } else {
      parts.release_key = key_.public_key();
    }
    parts.activity.presence = [this] {
      std::lock_guard lock(mutex_);
      return presence_;
    };
    parts.activity.onboarding_unfinished = [this] { return onboarding_.load(); };
    parts.activity.voice_agent_busy = [this] { return voice_busy_.load(); };
    parts.activity.agent_jobs_busy = [this] { return jobs_busy_.load(); };
    parts.place_nudge = [this](const std::string& text, bool force) {
      std::lock_guard lock(mutex_);
      nudges_.push_back({text, force});
    };
    parts.install_paths = [this] { return user_paths(); };
    parts.start_installed = [this](const fs::path& program) {
      std::lock_guard lock(mutex_);
      started_.push_back(program);
    };
    parts.log = [this](std::string_view line) { log_.add(line); };
    parts.plugins = plugins_;
    if (built_without_key_) parts.release_key = std::unexpected(updater::UpdateError::missing_release_key());
    return Service::create(std::move(parts));
  }

  selftest_mock::MockServer release_server(const std::string& version, std::uint64_t build,
                                           const updater::Ed25519KeyPair* manifest_key = nullptr,
                                           updater::ManifestTerms terms = {}) {
    archive_ = *updater::build_linux_archive(release_root(version), kPayload);
    selftest_mock::ReleaseInput input{updater::TargetOs::linux, updater::build_arch(), version, build, archive_,
                                      manifest_key ? manifest_key : &key_, &key_, std::move(terms)};
    auto server = selftest_mock::start_release_server(runtime_->executor(), input);
    EXPECT_TRUE(server) << server.error().message();
    return std::move(*server);
  }

  void point_at(const selftest_mock::MockServer& server) {
    ASSERT_TRUE(settings_->set("updateURL", std::string(server.base_url().buffer())));
  }

  // A signed store index whose companion app listing is `version`, read by use_plugins().
  void publish_companion(const std::string& version) {
    const std::string package = *updater::release_archive(
        {{"zanvel-chat", updater::ArchiveMember::Kind::File, "#!/bin/sh\necho " + version + "\n", 0755}});
    const fs::path file = scratch_.write("store/chat.tar.gz", package);
    scratch_.write("store/chat.tar.gz.sig", key_.sign(package));
    plugins::Listing listing = plugins::app_stage::companion_app_listing(version);
    listing.downloads =
        plugins::DownloadMap{{"linux-x86_64", {"file://" + file.string(), util::sha256_hex(package), std::nullopt}}};
    nlohmann::ordered_json index = {{"extensions", {json::to_json(listing)}}, {"version", 1},
                                    {"expires", "2999-01-01T00:00:00Z"}};
    const fs::path document = scratch_.write("store/index.json", index.dump());
    scratch_.write("store/index.json.sig", key_.sign(index.dump()));
    ASSERT_TRUE(settings_->set("pluginIndexURL", "file://" + document.string()));
  }

  // A release staged as the background download leaves it, its signature made with `signer`.
  ReleaseCandidate stage_release(const std::string& version, std::uint64_t build,
                                 const updater::Ed25519KeyPair* signer = nullptr) {
    const std::string archive = *updater::build_linux_archive(release_root(version), kPayload);
    ReleaseCandidate candidate;
    candidate.version = *updater::parse_version(version);
    candidate.build = build;
    candidate.platform = {updater::TargetOs::linux, updater::build_arch()};
    candidate.filename = release_root(version) + ".tar.gz";
    candidate.url = boost::urls::url("https://r.example/releases/linux/" + candidate.filename);
    candidate.sigUrl = boost::urls::url("https://r.example/releases/linux/" + candidate.filename + ".sig");
    candidate.sha256 = updater::sha256_hex(archive);
    candidate.size = archive.size();
    const fs::path folder = updater::staging_folder(scratch_ / "home");
    scratch_.write("home/pending/zanvel/" + candidate.filename, archive);
    scratch_.write("home/pending/zanvel/" + candidate.filename + ".sig", (signer ? signer : &key_)->sign(archive));
    EXPECT_TRUE(updater::write_staged_metadata(folder, candidate));
    return candidate;
  }

  fs::path installed_program() const { return user_paths().bin_dir / "zanvel"; }
  fs::path stage_folder() const { return updater::staging_folder(scratch_ / "home"); }

  void set_presence(std::optional<double> idle, bool desktop_open) {
    std::lock_guard lock(mutex_);
    presence_ = {idle, desktop_open, false};
  }
  std::vector<Nudge> nudges() {
    std::lock_guard lock(mutex_);
    return nudges_;
  }
  std::vector<fs::path> started() {
    std::lock_guard lock(mutex_);
    return started_;
  }

  // A plugin manager whose companion app lives under scratch "user" and never runs.
  void use_plugins() {
    plugins::PluginManager::Options options;
    options.data_folder = scratch_ / "home";
    options.environment.home = scratch_ / "user";
    options.release_key = key_.public_key();
    options.proc_root = scratch_.folder("proc");
    options.settings = settings_;
    plugins_ = std::make_shared<plugins::PluginManager>(std::move(options), runtime_->executor());
  }
  void stage_companion(const std::string& version, const updater::Ed25519KeyPair& signer) {
    const std::string package = *updater::release_archive(
        {{"zanvel-chat", updater::ArchiveMember::Kind::File, "#!/bin/sh\necho " + version + "\n", 0755}});
    plugins::testing::write_stage(plugins::app_stage::pending_listing_path(scratch_ / "home"), version, package, key_,
                                  signer);
  }

  std::shared_ptr<plugins::PluginManager> plugins_;
  util::testing::ScratchDir scratch_;
  updater::Ed25519KeyPair key_;
  updater::Ed25519KeyPair other_;
  std::shared_ptr<settings::SettingsStore> settings_;
  std::shared_ptr<UpdateStatus> status_ = std::make_shared<UpdateStatus>();
  std::string archive_;
  LogLines log_;
  std::mutex mutex_;
  desktop::UserPresence presence_{0.0, true, false};
  std::atomic<bool> onboarding_{false};
  std::atomic<bool> voice_busy_{false};
  std::atomic<bool> jobs_busy_{false};
  std::vector<Nudge> nudges_;
  std::vector<fs::path> started_;
  bool built_without_key_ = false;
};

TEST_F(UpdaterServiceTest, ChecksStagesThenInstallsWhileAwayAndStartsTheInstalledProgram) {
  auto server = release_server("0.1.8", 900);
  point_at(server);
  auto updater = service();

  ASSERT_TRUE(run_bounded(*runtime_, updater->background_cycle()));
  {
    std::lock_guard lock(status_->mutex);
    EXPECT_EQ(status_->status_message, "Zanvel 0.1.8 ready to install.");
    EXPECT_TRUE(status_->last_check.has_value());
    ASSERT_TRUE(status_->available);
    EXPECT_EQ(status_->available->build, 900u);
    EXPECT_FALSE(status_->checking);
  }
  const std::string file = release_root("0.1.8") + ".tar.gz";
  EXPECT_EQ(util::testing::names_in(stage_folder()), (std::set<std::string>{"pending.json", file, file + ".sig"}));
  EXPECT_EQ(log_.count_starting("updater: staged Zanvel 0.1.8 in background"), 1u);

  set_presence(119.9, true);
  ASSERT_TRUE(run_bounded(*runtime_, updater->away_install_once()));
  EXPECT_TRUE(started().empty()) << "not yet away";

  set_presence(120.0, true);
  ASSERT_TRUE(run_bounded(*runtime_, updater->away_install_once()));
  EXPECT_EQ(started(), std::vector<fs::path>{installed_program()});
  EXPECT_EQ(util::testing::file_text(installed_program()), kPayload);
  struct stat info {};
  ASSERT_EQ(::stat(installed_program().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  EXPECT_FALSE(fs::exists(stage_folder())) << "the stage goes after the install";
  EXPECT_EQ(log_.count_starting("updater: installing staged Zanvel 0.1.8 while away"), 1u);
}

TEST_F(UpdaterServiceTest, ABuildWithoutAReleaseKeySaysUpdatesAreNotAvailableAndNeverChecks) {
  runtime::clock::pause();
  built_without_key_ = true;
  auto updater = service();
  {
    std::lock_guard lock(status_->mutex);
    EXPECT_EQ(status_->unavailable,
              "Updates are not available in this build: it carries no release key to check releases with.");
  }
  auto schedule = runtime::spawn(*runtime_, updater->check_schedule());
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  runtime::clock::advance(kCheckPeriod * 2);
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  EXPECT_EQ(log_.count_starting("updater: no update checks: release public key is not embedded in this build"), 1u);
  EXPECT_EQ(log_.count_starting("updater: check failed"), 0u);
  std::lock_guard lock(status_->mutex);
  EXPECT_FALSE(status_->last_check.has_value());
  EXPECT_FALSE(status_->error_message.has_value());
  schedule.abort();
}

TEST_F(UpdaterServiceTest, TheScheduleChecksEightSecondsAfterStartThenEveryFourHours) {
  runtime::clock::pause();
  auto updater = service(std::string());
  auto schedule = runtime::spawn(*runtime_, updater->check_schedule());
  const std::string failed = "updater: check failed: release public key is not embedded in this build";
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  runtime::clock::advance(7999ms);
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  EXPECT_EQ(log_.count_starting("updater:"), 0u);
  runtime::clock::advance(1ms);
  ASSERT_TRUE(log_.wait_for(failed, 1));
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  runtime::clock::advance(kCheckPeriod - 1ms);
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  EXPECT_EQ(log_.count_starting(failed), 1u);
  runtime::clock::advance(1ms);
  ASSERT_TRUE(log_.wait_for(failed, 2));
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  // Missed periods run one cycle each, back to back.
  runtime::clock::advance(kCheckPeriod * 3);
  ASSERT_TRUE(log_.wait_for(failed, 5));
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  EXPECT_EQ(log_.count_starting(failed), 5u);
  {
    std::lock_guard lock(status_->mutex);
    EXPECT_TRUE(status_->last_check.has_value());
    EXPECT_EQ(status_->error_message, "release public key is not embedded in this build")
        << "a failed background check is not shown as up to date";
  }
  schedule.abort();
}

// A release service that answers 404, the first request only once it is let go.
class HeldServer {
 public:
  HeldServer() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this] { serve(); });
  }
  ~HeldServer() {
    stopping_ = true;
    release();
    // A connection of its own wakes the accept that waits for one.
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket wake(io);
    boost::system::error_code ignored;
    wake.connect(acceptor_.local_endpoint(), ignored);
    thread_.join();
  }
  std::string base() const { return fmt::format("http://127.0.0.1:{}/", acceptor_.local_endpoint().port()); }
  bool wait_for_first_request() { return first_.get_future().wait_for(20s) == std::future_status::ready; }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  void serve() {
    for (bool first = true;; first = false) {
      boost::asio::ip::tcp::socket socket(io_);
      boost::system::error_code error;
      acceptor_.accept(socket, error);
      if (error || stopping_) return;
      char request[4096];
      socket.read_some(boost::asio::buffer(request), error);
      if (first) {
        first_.set_value();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return released_; });
      }
      const std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      boost::asio::write(socket, boost::asio::buffer(answer), error);
    }
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
  std::promise<void> first_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
};

TEST_F(UpdaterServiceTest, TheNextCheckComesFourHoursAfterTheLastOneEnded) {
  HeldServer server;
  ASSERT_TRUE(settings_->set("updateURL", server.base()));
  runtime::clock::pause();
  auto updater = service();
  auto schedule = runtime::spawn(*runtime_, updater->check_schedule());
  const std::string failed = "updater: check failed: ";
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  runtime::clock::advance(kFirstCheckDelay);
  ASSERT_TRUE(server.wait_for_first_request());
  // The first check takes ten minutes.
  runtime::clock::advance(10min);
  server.release();
  ASSERT_TRUE(log_.wait_for(failed, 1));
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  runtime::clock::advance(kCheckPeriod - 10min);
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  EXPECT_EQ(log_.count_starting(failed), 1u) << "four hours after the start is too early";
  runtime::clock::advance(10min);
  EXPECT_TRUE(log_.wait_for(failed, 2));
  schedule.abort();
}

TEST_F(UpdaterServiceTest, TheAwayTickTestsOnceAMinuteFromAMinuteAfterStart) {
  runtime::clock::pause();
  stage_release("0.1.8", 900);
  set_presence(0.0, false);
  auto updater = service();
  auto tick = runtime::spawn(*runtime_, updater->away_install_tick());
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  runtime::clock::advance(59s);
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  EXPECT_TRUE(started().empty());
  runtime::clock::advance(1s);
  ASSERT_TRUE(runtime::testing::eventually([&] { return !started().empty(); }));
  tick.abort();
}

TEST_F(UpdaterServiceTest, TheAwayInstallWaitsForEveryConditionInTurn) {
  struct Case {
    const char* label;
    std::function<void(UpdaterServiceTest&)> arrange;
    bool installs;
  };
  const std::vector<Case> cases = {
      {"idle at the threshold", [](UpdaterServiceTest& t) { t.set_presence(120.0, true); }, true},
      {"idle under it", [](UpdaterServiceTest& t) { t.set_presence(119.0, true); }, false},
      {"screen locked", [](UpdaterServiceTest& t) { t.set_presence(0.0, false); }, true},
      {"negative idle", [](UpdaterServiceTest& t) { t.set_presence(-500.0, true); }, false},
      {"unknown idle", [](UpdaterServiceTest& t) { t.set_presence(std::nullopt, true); }, false},
      {"threshold text 300, idle 200",
       [](UpdaterServiceTest& t) {
         t.set_presence(200.0, true);
         (void)t.settings_->set("agentIdleThresholdSeconds", "300");
       },
       false},
      {"threshold text 300, idle 300",
       [](UpdaterServiceTest& t) {
         t.set_presence(300.0, true);
         (void)t.settings_->set("agentIdleThresholdSeconds", "300");
       },
       true},
      {"threshold 0 is 120",
       [](UpdaterServiceTest& t) {
         t.set_presence(120.0, true);
         (void)t.settings_->set("agentIdleThresholdSeconds", 0);
       },
       true},
      {"threshold -5 is 120",
       [](UpdaterServiceTest& t) {
         t.set_presence(100.0, true);
         (void)t.settings_->set("agentIdleThresholdSeconds", -5);
       },
       false},
      {"threshold text is 120",
       [](UpdaterServiceTest& t) {
         t.set_presence(120.0, true);
         (void)t.settings_->set("agentIdleThresholdSeconds", "soon");
       },
       true},
      {"autoUpdate off",
       [](UpdaterServiceTest& t) {
         t.set_presence(0.0, false);
         (void)t.settings_->set("autoUpdate", false);
       },
       false},
      {"a check running",
       [](UpdaterServiceTest& t) {
         t.set_presence(0.0, false);
         t.status_->checking = true;
       },
       false},
      {"onboarding unfinished",
       [](UpdaterServiceTest& t) {
         t.set_presence(0.0, false);
         t.onboarding_ = true;
       },
       false},
      {"voice agent busy",
       [](UpdaterServiceTest& t) {
         t.set_presence(0.0, false);
         t.voice_busy_ = true;
       },
       false},
      {"an agent job running",
       [](UpdaterServiceTest& t) {
         t.set_presence(0.0, false);
         t.jobs_busy_ = true;
       },
       false},
      {"the staged build skipped",
       [](UpdaterServiceTest& t) {
         t.set_presence(0.0, false);
         (void)t.settings_->set("skippedUpdateBuild", 900);
       },
       false},
      {"another build skipped",
       [](UpdaterServiceTest& t) {
         t.set_presence(0.0, false);
         (void)t.settings_->set("skippedUpdateBuild", 899);
       },
       true},
  };
  for (const Case& c : cases) {
    for (const char* key : {"agentIdleThresholdSeconds", "autoUpdate", "skippedUpdateBuild"}) {
      ASSERT_TRUE(settings_->set(key, std::nullopt));
    }
    status_->checking = false;
    onboarding_ = voice_busy_ = jobs_busy_ = false;
    std::error_code ignored;
    fs::remove_all(scratch_ / "user", ignored);
    {
      std::lock_guard lock(mutex_);
      started_.clear();
    }
    stage_release("0.1.8", 900);
    c.arrange(*this);
    auto updater = service();
    ASSERT_TRUE(run_bounded(*runtime_, updater->away_install_once())) << c.label;
    EXPECT_EQ(started().size(), c.installs ? 1u : 0u) << c.label;
    EXPECT_EQ(fs::exists(installed_program()), c.installs) << c.label;
    EXPECT_EQ(fs::exists(stage_folder()), !c.installs) << c.label;
  }
}

TEST_F(UpdaterServiceTest, WithoutAPresenceSourceNothingIsInstalled) {
  stage_release("0.1.8", 900);
  ServiceParts parts = service()->parts();
  parts.activity.presence = nullptr;
  auto updater = Service::create(std::move(parts));
  ASSERT_TRUE(run_bounded(*runtime_, updater->away_install_once()));
  EXPECT_TRUE(started().empty());
}

TEST_F(UpdaterServiceTest, WithAutoUpdateOffEachReleaseIsAnnouncedOnceAndNothingDownloaded) {
  ASSERT_TRUE(settings_->set("autoUpdate", false));
  auto updater = service();
  {
    auto server = release_server("0.1.8", 900);
    point_at(server);
    ASSERT_TRUE(run_bounded(*runtime_, updater->background_cycle()));
    ASSERT_TRUE(run_bounded(*runtime_, updater->background_cycle()));
  }
  {
    auto server = release_server("0.1.8", 901);
    point_at(server);
    ASSERT_TRUE(run_bounded(*runtime_, updater->background_cycle()));
  }
  const auto shown = nudges();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Zanvel 0.1.8 (build 900) is available. [View update](zanvel://updates)");
  EXPECT_FALSE(shown[0].force);
  EXPECT_EQ(shown[1].text, "Zanvel 0.1.8 (build 901) is available. [View update](zanvel://updates)");
  EXPECT_FALSE(fs::exists(stage_folder()));
  std::lock_guard lock(status_->mutex);
  EXPECT_EQ(status_->status_message, "Zanvel 0.1.8 is available.");
  EXPECT_EQ(status_->last_notice, "release:0.1.8:901");
}

TEST_F(UpdaterServiceTest, NoReleaseNudgeWhileOnboardingOrTheVoiceAgentIsBusy) {
  ASSERT_TRUE(settings_->set("autoUpdate", false));
  auto server = release_server("0.1.8", 900);
  point_at(server);
  for (bool onboarding : {true, false}) {
    onboarding_ = onboarding;
    voice_busy_ = !onboarding;
    status_->last_notice.reset();
    ASSERT_TRUE(run_bounded(*runtime_, service()->background_cycle()));
  }
  EXPECT_TRUE(nudges().empty());
  service()->show_update_nudge(std::string(kCloudNudge), true);
  ASSERT_EQ(nudges().size(), 1u) << "a forced nudge shows all the same";
}

TEST_F(UpdaterServiceTest, ASkippedBuildIsNotStagedOrAnnouncedButInstallStillInstallsIt) {
  auto server = release_server("0.1.8", 900);
  point_at(server);
  ASSERT_TRUE(settings_->set("skippedUpdateBuild", "900"));
  auto updater = service();
  ASSERT_TRUE(run_bounded(*runtime_, updater->background_cycle()));
  EXPECT_FALSE(fs::exists(stage_folder()));
  ASSERT_TRUE(settings_->set("autoUpdate", false));
  ASSERT_TRUE(run_bounded(*runtime_, updater->background_cycle()));
  EXPECT_TRUE(nudges().empty());
  auto offer = clone_available(*status_);
  ASSERT_TRUE(offer) << "the page still shows the release";

  auto installed = run_bounded(*runtime_, updater->install_update(*offer));
  ASSERT_TRUE(installed);
  ASSERT_TRUE(*installed) << installed->error().message();
  EXPECT_EQ(started(), std::vector<fs::path>{installed_program()});
  EXPECT_EQ(log_.count_starting("updater: installing update, quitting"), 1u);
  std::lock_guard lock(status_->mutex);
  EXPECT_EQ(status_->status_message, "Installing Update\u2026");
}

TEST_F(UpdaterServiceTest, AFailedCheckKeepsTheOfferAndAnUpToDateOneDropsIt) {
  auto updater = service();
  {
    auto server = release_server("0.1.8", 900);
    point_at(server);
    ASSERT_TRUE(settings_->set("autoUpdate", false));
    ASSERT_TRUE(run_bounded(*runtime_, updater->background_cycle()));
  }
  {
    auto server = release_server("0.1.8", 900, &other_);
    point_at(server);
    status_->last_check.reset();
    ASSERT_TRUE(run_bounded(*runtime_, updater->background_cycle()));
    std::lock_guard lock(status_->mutex);
    EXPECT_TRUE(status_->last_check.has_value());
    EXPECT_TRUE(status_->available);
    EXPECT_EQ(status_->status_message, "");
    EXPECT_TRUE(status_->error_message && status_->error_message->starts_with("manifest signature invalid"));
    EXPECT_EQ(server.requested_paths(),
              (std::vector<std::string>{"/releases/linux/latest.json", "/releases/linux/latest.json.sig"}))
        << "nothing but the manifest is asked for";
  }
  EXPECT_EQ(log_.count_starting("updater: check failed: manifest signature invalid"), 1u);
  {
    auto server = release_server("0.1.7", 808);
    point_at(server);
    ASSERT_TRUE(run_bounded(*runtime_, updater->background_cycle()));
    std::lock_guard lock(status_->mutex);
    EXPECT_FALSE(status_->available);
    EXPECT_EQ(status_->error_message, std::nullopt);
    EXPECT_EQ(status_->status_message, kUpToDateText);
  }
}

TEST_F(UpdaterServiceTest, AnExpiredOrReplayedManifestShowsItsErrorAndNeverReadsAsUpToDate) {
  struct Case {
    const char* label;
    updater::ManifestTerms terms;
    std::string error;
  };
  const Case cases[] = {
      {"expired", {"2021-06-01T00:00:00Z", 9}, "manifest invalid: the release manifest expired at 2021-06-01T00:00:00Z"},
      {"replayed", {"2999-01-01T00:00:00Z", 3}, "manifest invalid: release manifest sequence 3 is older than sequence 9 seen before"},
  };
  scratch_.write("home/updater-state.json", R"({"manifestSequence": 9})");
  for (const Case& c : cases) {
    auto server = release_server("0.1.7", 808, nullptr, c.terms);
    point_at(server);
    ASSERT_TRUE(run_bounded(*runtime_, service()->background_cycle()));
    std::lock_guard lock(status_->mutex);
    EXPECT_EQ(status_->error_message, c.error) << c.label;
    EXPECT_NE(status_->status_message, kUpToDateText) << c.label;
  }
  EXPECT_EQ(log_.count_starting("updater: check failed: manifest invalid: "), 2u);
}

TEST_F(UpdaterServiceTest, AnInstallCutShortIsRolledBackAtLaunch) {
  const fs::path program = scratch_.write("user/.local/bin/zanvel", "old program");
  const fs::path temporary = scratch_.write("user/.local/bin/.zanvel.zanvel-new.77.0", "new progr");
  const fs::path journal = updater::install_journal_path(user_paths().state_dir);
  scratch_.write("user/.local/state/zanvel/install-journal.txt",
                 "zanvel install journal\nphase prepare\nslot " + program.string() + "\ntemp " + temporary.string() +
                     "\nbackup " + program.parent_path().string() + "/.zanvel.zanvel-bak.77.0\n");
  ASSERT_TRUE(run_bounded(*runtime_, service()->apply_staged_at_launch()));
  EXPECT_EQ(util::testing::names_in(program.parent_path()), std::set<std::string>{"zanvel"});
  EXPECT_EQ(util::testing::file_text(program), "old program");
  EXPECT_FALSE(fs::exists(journal));
}

TEST_F(UpdaterServiceTest, AtLaunchAJournalOutsideTheLayoutIsKeptAsideAndAGoneTemporaryIsReported) {
  built_without_key_ = true;
  const fs::path program = scratch_.write("user/.local/bin/zanvel", "old program");
  const fs::path victim = scratch_.write("user/victim.txt", "victim");
  const fs::path temporary = program.parent_path() / ".zanvel.zanvel-new.77.0";
  const fs::path backup = program.parent_path() / ".zanvel.zanvel-bak.77.0";
  const fs::path journal = updater::install_journal_path(user_paths().state_dir);
  auto plant_journal = [&](std::string_view phase, const fs::path& temp, std::string_view more) {
    scratch_.write("user/.local/state/zanvel/install-journal.txt",
                   "zanvel install journal\nphase " + std::string(phase) + "\nslot " + program.string() + "\ntemp " +
                       temp.string() + "\nbackup " + backup.string() + "\n" + std::string(more));
    fs::permissions(journal, fs::perms::owner_read | fs::perms::owner_write);
  };
  plant_journal("prepare", victim, "");
  ASSERT_TRUE(run_bounded(*runtime_, service()->apply_staged_at_launch()));
  EXPECT_EQ(util::testing::file_text(victim), "victim");
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_EQ(util::testing::names_in(journal.parent_path(), "install-journal.txt.bad-").size(), 1u);

  // Cut short after its commit point, with the program's temporary gone since.
  fs::create_hard_link(program, backup);
  plant_journal("commit", temporary, "replaces\n");
  ASSERT_TRUE(run_bounded(*runtime_, service()->apply_staged_at_launch()));
  EXPECT_EQ(log_.count_starting("updater: finishing an interrupted install failed: install failed at " +
                                temporary.string() + ": the new file is missing or not a regular file"),
            1u);
  EXPECT_EQ(util::testing::names_in(program.parent_path()), std::set<std::string>{"zanvel"});
  EXPECT_EQ(util::testing::file_text(program), "old program");
  EXPECT_FALSE(fs::exists(journal));
}

TEST_F(UpdaterServiceTest, AStagedReleaseIsNotDownloadedAgainAndIsOfferedAtLaunch) {
  const ReleaseCandidate staged = stage_release("0.1.8", 900);
  auto updater = service();
  ASSERT_TRUE(run_bounded(*runtime_, updater->apply_staged_at_launch()));
  auto offer = clone_available(*status_);
  ASSERT_TRUE(offer);
  EXPECT_TRUE(same_release(*offer, staged));

  auto server = release_server("0.1.8", 900);
  point_at(server);
  ASSERT_TRUE(run_bounded(*runtime_, updater->background_cycle()));
  EXPECT_EQ(log_.count_starting("updater: staged"), 0u);
  EXPECT_EQ(log_.count_starting("updater: background download failed"), 0u);
  std::lock_guard lock(status_->mutex);
  EXPECT_EQ(status_->status_message, "Zanvel 0.1.8 is available.");
}

TEST_F(UpdaterServiceTest, AFailedInstallKeepsTheAppRunningAndTheOldFiles) {
  stage_release("0.1.8", 900);
  scratch_.write("user/.local/bin/zanvel", "old build");
  // A file where the icon folder goes fails the install after the program's temporary exists.
  scratch_.write("user/.local/share/icons", "not a folder");
  set_presence(0.0, false);
  auto updater = service();
  ASSERT_TRUE(run_bounded(*runtime_, updater->away_install_once()));
  EXPECT_TRUE(started().empty());
  EXPECT_EQ(util::testing::file_text(installed_program()), "old build");
  EXPECT_EQ(log_.count_starting("updater: away install failed: "), 1u);
  EXPECT_TRUE(fs::exists(stage_folder() / "pending.json")) << "the stage stays for the next tick";

  fs::remove(scratch_ / "user/.local/share/icons");
  ASSERT_TRUE(run_bounded(*runtime_, updater->away_install_once()));
  EXPECT_EQ(started().size(), 1u);
  EXPECT_EQ(util::testing::file_text(installed_program()), kPayload);
}

TEST_F(UpdaterServiceTest, AStageSignedByAnotherKeyIsDroppedAndNeverInstalled) {
  stage_release("0.1.8", 900, &other_);
  set_presence(0.0, false);
  auto updater = service();
  ASSERT_TRUE(run_bounded(*runtime_, updater->away_install_once()));
  EXPECT_TRUE(started().empty());
  EXPECT_FALSE(fs::exists(installed_program()));
  EXPECT_EQ(log_.count_starting("updater: away install failed: artifact Ed25519 signature invalid"), 1u);
  EXPECT_EQ(util::testing::names_in(stage_folder()), std::set<std::string>{"pending.json"});
  auto restarted = run_bounded(*runtime_, updater->install_on_restart());
  ASSERT_TRUE(restarted);
  EXPECT_FALSE(*restarted) << "nothing is staged any more";
}

TEST_F(UpdaterServiceTest, ARestartInstallsTheStageUnlessItsBuildWasSkipped) {
  auto updater = service();
  auto nothing = run_bounded(*runtime_, updater->install_on_restart());
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(*nothing);

  stage_release("0.1.8", 900);
  ASSERT_TRUE(settings_->set("skippedUpdateBuild", 900));
  auto skipped = run_bounded(*runtime_, updater->install_on_restart());
  ASSERT_TRUE(skipped);
  EXPECT_FALSE(*skipped);
  EXPECT_FALSE(fs::exists(installed_program()));

  ASSERT_TRUE(settings_->set("skippedUpdateBuild", std::nullopt));
  auto installed = run_bounded(*runtime_, updater->install_on_restart());
  ASSERT_TRUE(installed);
  EXPECT_TRUE(*installed);
  EXPECT_EQ(started(), std::vector<fs::path>{installed_program()});
  EXPECT_EQ(log_.count_starting("updater: applying staged Zanvel 0.1.8 on restart"), 1u);
}

TEST_F(UpdaterServiceTest, ACloudNoticeNudgesChecksAndInstallsEvenWithAutoUpdateOff) {
  ASSERT_TRUE(settings_->set("autoUpdate", false));
  auto server = release_server("0.1.8", 900);
  point_at(server);
  auto updater = service();
  auto [sender, receiver] = runtime::channel<std::string>(4);
  ASSERT_TRUE(sender.try_send("gateway.example"));
  { auto gone = std::move(sender); }
  ASSERT_TRUE(run_bounded(*runtime_, updater->cloud_update_task(std::move(receiver))));
  ASSERT_FALSE(nudges().empty());
  EXPECT_EQ(nudges().front().text, kCloudNudge);
  EXPECT_TRUE(nudges().front().force);
  EXPECT_EQ(log_.count_starting("updater: sealed host 'gateway.example' untrusted"), 1u);
  EXPECT_EQ(started(), std::vector<fs::path>{installed_program()});
}

TEST_F(UpdaterServiceTest, ACloudNoticeWithNothingNewerOnlyNudges) {
  auto server = release_server("0.1.7", 808);
  point_at(server);
  auto updater = service();
  auto [sender, receiver] = runtime::channel<std::string>(4);
  ASSERT_TRUE(sender.try_send("gateway.example"));
  ASSERT_TRUE(sender.try_send("context.example"));
  { auto gone = std::move(sender); }
  ASSERT_TRUE(run_bounded(*runtime_, updater->cloud_update_task(std::move(receiver))));
  EXPECT_EQ(nudges().size(), 2u);
  EXPECT_TRUE(started().empty());
  EXPECT_EQ(log_.count_starting("updater: cloud update install failed"), 0u);
}

TEST_F(UpdaterServiceTest, AnInstallFailureOnTheCloudRoadIsLogged) {
  auto updater = service(std::string());
  status_->available = stage_release("0.1.8", 900);
  auto [sender, receiver] = runtime::channel<std::string>(4);
  ASSERT_TRUE(sender.try_send("gateway.example"));
  { auto gone = std::move(sender); }
  ASSERT_TRUE(run_bounded(*runtime_, updater->cloud_update_task(std::move(receiver))));
  EXPECT_EQ(log_.count_starting("updater: cloud update install failed: release public key is not embedded in this build"),
            1u);
  EXPECT_TRUE(started().empty());
}

TEST_F(UpdaterServiceTest, TheUpdatesPageInstallReusesTheStageOrShowsWhyItFailed) {
  auto updater = service();
  ASSERT_TRUE(run_bounded(*runtime_, updater->install_offered_update()));
  EXPECT_TRUE(started().empty()) << "no offer, nothing installed";

  status_->available = stage_release("0.1.8", 900);
  scratch_.write("user/.local/share/icons", "not a folder");
  ASSERT_TRUE(run_bounded(*runtime_, updater->install_offered_update()));
  EXPECT_TRUE(started().empty());
  EXPECT_EQ(log_.count_starting("updater: install failed: "), 1u);
  {
    std::lock_guard lock(status_->mutex);
    EXPECT_EQ(status_->status_message, "");
    ASSERT_TRUE(status_->error_message);
    EXPECT_EQ(log_.count_starting("updater: install failed: " + *status_->error_message), 1u);
  }

  // No server is set: only the kept stage can be installed.
  fs::remove(scratch_ / "user/.local/share/icons");
  ASSERT_TRUE(run_bounded(*runtime_, updater->install_offered_update()));
  EXPECT_EQ(started(), std::vector<fs::path>{installed_program()});
  std::lock_guard lock(status_->mutex);
  EXPECT_EQ(status_->status_message, "Installing Update\u2026");
  EXPECT_EQ(status_->error_message, std::nullopt);
}

TEST_F(UpdaterServiceTest, AStageOfAnotherBuildIsDownloadedAgainForTheInstall) {
  ASSERT_TRUE(settings_->set("autoUpdate", false));
  stage_release("0.1.8", 899);
  auto server = release_server("0.1.8", 900);
  point_at(server);
  auto updater = service();
  ASSERT_TRUE(run_bounded(*runtime_, updater->background_cycle()));
  const std::string artifact = "/releases/linux/" + release_root("0.1.8") + ".tar.gz";
  auto asked = [&] {
    const auto paths = server.requested_paths();
    return std::count(paths.begin(), paths.end(), artifact);
  };
  EXPECT_EQ(asked(), 0);
  ASSERT_TRUE(run_bounded(*runtime_, updater->install_offered_update()));
  EXPECT_EQ(asked(), 1);
  EXPECT_EQ(started(), std::vector<fs::path>{installed_program()});
}

TEST(UpdateStatusText, ShowsTheRoundedShareOrTheInstallStep) {
  const std::pair<Progress, std::string> cases[] = {
      {Downloading{0, 0}, "Downloading Update (0%)\u2026"},
      {Downloading{3, 8}, "Downloading Update (38%)\u2026"},
      {Downloading{1, 200}, "Downloading Update (1%)\u2026"},
      {Downloading{9, 8}, "Downloading Update (100%)\u2026"},
      {Downloading{8, 8}, "Downloading Update (100%)\u2026"},
      {Installing{}, "Installing Update\u2026"},
  };
  for (const auto& [progress, text] : cases) EXPECT_EQ(status_text(progress), text);
  UpdateStatus status;
  status.error_message = "earlier failure";
  set_status_text(status, Downloading{1, 2});
  EXPECT_EQ(status.status_message, "Downloading Update (50%)\u2026");
  EXPECT_EQ(status.error_message, std::nullopt);
}

TEST(SameRelease, EveryVersionPartAndTheBuildCount) {
  ReleaseCandidate base;
  base.version = *updater::parse_version("0.1.8-beta.1");
  base.build = 900;
  const std::pair<const char*, std::function<void(ReleaseCandidate&)>> changes[] = {
      {"build", [](ReleaseCandidate& c) { c.build = 901; }},
      {"text", [](ReleaseCandidate& c) { c.version.text = "v0.1.8-beta.1"; }},
      {"pre-release", [](ReleaseCandidate& c) { c.version.pre_release.reset(); }},
      {"revision", [](ReleaseCandidate& c) { c.version.revision = 1; }},
      {"patch", [](ReleaseCandidate& c) { c.version.patch = 9; }},
  };
  EXPECT_TRUE(same_release(base, base));
  for (const auto& [label, change] : changes) {
    ReleaseCandidate other = base;
    change(other);
    EXPECT_FALSE(same_release(base, other)) << label;
  }
}

TEST_F(UpdaterServiceTest, AStagedCompanionAppIsPutInPlaceAtLaunchAndABadOneIsLogged) {
  use_plugins();
  stage_companion("1.5.0", other_);
  ASSERT_TRUE(run_bounded(*runtime_, service()->apply_staged_at_launch()));
  EXPECT_EQ(log_.count_starting("updater: apply staged Zanvel Chat failed: signature verification failed: "), 1u);
  EXPECT_FALSE(fs::exists(scratch_ / "user/.local/lib/zanvel-agents"));

  stage_companion("1.5.0", key_);
  ASSERT_TRUE(run_bounded(*runtime_, service()->apply_staged_at_launch()));
  EXPECT_EQ(util::testing::file_text(scratch_ / "user/.local/lib/zanvel-agents/zanvel-chat"), "#!/bin/sh\necho 1.5.0\n");
  EXPECT_FALSE(fs::exists(plugins::app_stage::pending_listing_path(scratch_ / "home")));
  EXPECT_EQ(log_.count_starting("updater: apply staged Zanvel Chat failed"), 1u);
}

TEST_F(UpdaterServiceTest, AStagedCompanionAppThatFailsToInstallIsLoggedOnceAndDropped) {
  use_plugins();
  stage_companion("1.5.0", key_);
  // A file where the app's folder goes fails every install.
  scratch_.write("user/.local/lib", "in the way");
  auto updater = service();
  ASSERT_TRUE(run_bounded(*runtime_, updater->apply_staged_at_launch()));
  set_presence(0.0, false);
  ASSERT_TRUE(run_bounded(*runtime_, updater->away_install_once()));
  ASSERT_TRUE(run_bounded(*runtime_, updater->apply_staged_at_launch()));
  EXPECT_EQ(log_.count_starting("updater: apply staged Zanvel Chat failed: I/O error at "), 1u);
  EXPECT_FALSE(fs::exists(plugins::app_stage::pending_listing_path(scratch_ / "home")));
  EXPECT_EQ(util::testing::file_text(scratch_ / "user/.local/lib"), "in the way");
}

TEST_F(UpdaterServiceTest, ARestartPutsTheStagedCompanionAppInPlaceOnlyWithAutoUpdateOn) {
  use_plugins();
  const fs::path program = scratch_ / "user/.local/lib/zanvel-agents/zanvel-chat";
  stage_companion("1.5.0", key_);
  ASSERT_TRUE(settings_->set("autoUpdate", false));
  auto off = run_bounded(*runtime_, service()->install_on_restart());
  ASSERT_TRUE(off);
  EXPECT_FALSE(fs::exists(program)) << "put in place by a restart with autoUpdate off";
  EXPECT_EQ(plugins::app_stage::read_pending_stage(scratch_ / "home"), "1.5.0");

  ASSERT_TRUE(settings_->set("autoUpdate", true));
  auto on = run_bounded(*runtime_, service()->install_on_restart());
  ASSERT_TRUE(on);
  EXPECT_EQ(util::testing::file_text(program), "#!/bin/sh\necho 1.5.0\n");
}

TEST_F(UpdaterServiceTest, TheCompanionAppIsStagedAndPutInPlaceOnlyWithAutoUpdateOn) {
  publish_companion("1.5.0");
  scratch_.write("user/.local/lib/zanvel-agents/zanvel-chat", "old");
  scratch_.write("user/.local/lib/zanvel-agents/VERSION", "1.4.0\n");
  use_plugins();
  const fs::path program = scratch_ / "user/.local/lib/zanvel-agents/zanvel-chat";
  const fs::path stage = plugins::app_stage::pending_listing_path(scratch_ / "home");

  ASSERT_TRUE(settings_->set("autoUpdate", false));
  ASSERT_TRUE(run_bounded(*runtime_, service(std::string())->background_cycle()));
  EXPECT_FALSE(fs::exists(stage)) << "staged with autoUpdate off";
  stage_companion("1.5.0", key_);
  ASSERT_TRUE(run_bounded(*runtime_, service()->apply_staged_at_launch()));
  EXPECT_EQ(util::testing::file_text(program), "old") << "put in place at launch with autoUpdate off";
  EXPECT_EQ(log_.count_starting("plugins: Zanvel Chat"), 0u);
  fs::remove_all(stage);

  ASSERT_TRUE(settings_->set("autoUpdate", true));
  ASSERT_TRUE(run_bounded(*runtime_, service(std::string())->background_cycle()));
  EXPECT_EQ(plugins::app_stage::read_pending_stage(scratch_ / "home"), "1.5.0");
  EXPECT_EQ(log_.count_starting("plugins: Zanvel Chat 1.5.0 staged"), 1u);
  ASSERT_TRUE(run_bounded(*runtime_, service()->apply_staged_at_launch()));
  EXPECT_EQ(util::testing::file_text(program), "#!/bin/sh\necho 1.5.0\n");
}

}  // namespace
}  // namespace zanvel::updater_service
