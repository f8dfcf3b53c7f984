#include "core/capture/service.h"

#include <cmath>
#include <deque>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "core/runtime/runtime.h"
#include "core/util/test_scratch.h"

namespace zanvel::capture {
namespace {

using desktop::ForegroundSnapshot;
using desktop::UserPresence;

// Answers presence calls from a queue (then `presence`) and counts foreground reads.
class FakeActivityPort final : public desktop::ActivityPort {
 public:
  UserPresence presence() override {
    std::lock_guard lock(mutex);
    if (scripted.empty()) return steady;
    UserPresence next = scripted.front();
    scripted.pop_front();
    return next;
  }
  desktop::PortResult<std::optional<ForegroundSnapshot>> foreground() override {
    if (during_read) during_read();
    std::lock_guard lock(mutex);
    ++reads;
    return window;
  }

  std::mutex mutex;
  UserPresence steady;
  std::deque<UserPresence> scripted;
  std::optional<ForegroundSnapshot> window =
      ForegroundSnapshot{.app_id = "gedit", .app_name = "Text Editor", .title = "notes.txt", .text = "plans"};
  int reads = 0;
  std::function<void()> during_read;  // runs while the window is being read
};

class CaptureServiceTest : public ::testing::Test {
 protected:
  std::vector<nlohmann::json> rows() {
    return store::query_rows(*store_, "SELECT window_title AS title, duration_s, sighting_count FROM snapshots ORDER BY snapshot_id");
  }
  std::shared_ptr<CaptureService> service(std::uint32_t own_pid = 0) {
    return CaptureService::create({.home = home_.path(), .store = store_, .port = port_, .own_pid = own_pid});
  }

  // The store keeps recent rows only: sightings happen now.
  const double t0_ = std::floor(wall_seconds());
  util::testing::ScratchDir home_;
  std::shared_ptr<ActivityStore> store_ = store::open(home_.path()).value();
  std::shared_ptr<FakeActivityPort> port_ = std::make_shared<FakeActivityPort>();
};

TEST_F(CaptureServiceTest, RepeatedSightingsMergeIntoOneRow) {
  auto capture = service();
  capture->tick(t0_ + 0);
  capture->tick(t0_ + 6);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0]["duration_s"], 6.0);
  EXPECT_EQ(rows()[0]["sighting_count"], 2);
}

TEST_F(CaptureServiceTest, APausedTickCallsNoPortAndTheNextSightingIsNew) {
  auto capture = service();
  capture->tick(t0_ + 0);
  ASSERT_TRUE(settings::save({{}, t0_ + 100}, home_.path()));
  EXPECT_FALSE(capture->tick(t0_ + 6));
  EXPECT_EQ(port_->reads, 1);
  capture->tick(t0_ + 200);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0]["sighting_count"], 2);
  EXPECT_EQ(rows()[0]["duration_s"], 0.0) << "a pause longer than 9 s ends the activity";
}

TEST_F(CaptureServiceTest, WhatTheRulesForbidIsNeverStored) {
  auto own = service(4242);
  port_->window->pid = 4242;
  own->tick(t0_ + 0);
  port_->window->pid = 7;
  port_->window->focused_password = true;
  own->tick(t0_ + 6);
  ASSERT_TRUE(settings::save({{"TEXT EDITOR"}, {}}, home_.path()));
  port_->window->focused_password = false;
  own->tick(t0_ + 12);
  EXPECT_TRUE(rows().empty());
}

TEST_F(CaptureServiceTest, ALockBetweenReadingAndStoringDropsTheSighting) {
  auto capture = service();
  capture->tick(t0_ + 0);
  port_->scripted = {UserPresence{}, UserPresence{.desktop_open = false}};
  capture->tick(t0_ + 6);
  capture->tick(t0_ + 12);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0]["sighting_count"], 2) << "the sighting under the lock is dropped";
  EXPECT_EQ(rows()[0]["duration_s"], 0.0) << "and the next one is no continuation";
}

TEST_F(CaptureServiceTest, SettingsThatDoNotReadSkipThePassUntilTheyReadAgain) {
  const std::function<void()> spoil[] = {
      [&] { home_.write("capture.json", "{\"ignored\":[1]}"); },
      [&] { home_.write("capture.json", "{\"ignored\":[\"Text Editor\"],\"pausedUntil\":"); },
      [&] {
        std::filesystem::remove(settings::file_of(home_.path()));
        home_.folder("capture.json");
      },
  };
  for (std::size_t i = 0; i < std::size(spoil); ++i) {
    std::filesystem::remove_all(settings::file_of(home_.path()));
    ASSERT_TRUE(settings::save({{"Text Editor"}, {}}, home_.path()));
    spoil[i]();
    auto capture = service();
    const int reads = port_->reads;
    EXPECT_FALSE(capture->tick(t0_ + 0)) << i << ": no chronicle pass either";
    capture->tick(t0_ + 6);
    EXPECT_EQ(port_->reads, reads) << i << ": the window is not even read";
    EXPECT_TRUE(rows().empty()) << i;
  }
  const std::string log = util::testing::log_text();
  std::size_t lines = 0;
  for (auto at = log.find("capture: skipped"); at != std::string::npos; at = log.find("capture: skipped", at + 1)) ++lines;
  EXPECT_EQ(lines, std::size(spoil)) << "one line a service while the file does not read:\n" << log;

  std::filesystem::remove_all(settings::file_of(home_.path()));
  auto capture = service();
  capture->tick(t0_ + 12);
  EXPECT_EQ(rows().size(), 1u) << "a file that reads again lets capture resume";
}

TEST_F(CaptureServiceTest, APauseOrSpoiltSettingsWhileTheWindowIsReadDropTheSighting) {
  const std::function<void()> meanwhile[] = {
      [&] { EXPECT_EQ(settings::pause_tool(home_.path(), {{"minutes", 5}}), nlohmann::json({{"paused", true}})); },
      [&] { EXPECT_EQ(settings::pause_tool(home_.path(), {}), nlohmann::json({{"paused", true}})); },
      [&] { home_.write("capture.json", "not json"); },
  };
  for (std::size_t i = 0; i < std::size(meanwhile); ++i) {
    std::filesystem::remove_all(settings::file_of(home_.path()));
    auto capture = service();
    port_->during_read = meanwhile[i];
    capture->tick(t0_ + 0);
    port_->during_read = nullptr;
    EXPECT_EQ(port_->reads, static_cast<int>(i) + 1) << i;
    EXPECT_TRUE(rows().empty()) << i;
  }
}

TEST_F(CaptureServiceTest, ChroniclePassesAreSpacedAMinuteApart) {
  auto capture = service();
  EXPECT_TRUE(capture->tick(t0_ + 0));
  EXPECT_FALSE(capture->tick(t0_ + 30));
  EXPECT_TRUE(capture->tick(t0_ + 60));
  port_->window.reset();
  EXPECT_FALSE(capture->tick(t0_ + 90)) << "due-ness does not depend on a window";
}

TEST_F(CaptureServiceTest, AFixtureLoopCapturesOnlyItsWindowsUntilStopped) {
  auto runtime = runtime::Runtime::create({.workers = 1, .blocking_threads = 1}).value();
  port_->window->title = "Zanvel Capture Fixture 1";
  auto capture = service();
  capture->start(*runtime, "Zanvel Capture Fixture");
  capture->start(*runtime, "other");
  for (int i = 0; i < 200 && rows().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  capture->stop();
  capture->stop();
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0]["title"], "Zanvel Capture Fixture 1");
  runtime->shutdown();
}

}  // namespace
}  // namespace zanvel::capture
