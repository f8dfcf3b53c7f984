// The install worker with a payload of the test's own making: what the window hears for a refused
// payload, a missing web view library and a finished install, and a gone window.
#include "setup/install_sequence.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zanvel::installer {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct TestPayload {
  std::string program = "#!/bin/sh\nexit 0\n";
  std::array<std::string, kIconSizes.size()> icons = {"icon32", "icon128", "icon256", "icon512"};
  Payload payload;

  TestPayload() {
    payload.program = file(program);
    for (std::size_t i = 0; i < icons.size(); ++i) payload.icons[i] = file(icons[i]);
  }
  static PayloadFile file(const std::string& bytes) {
    const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return {data, sha256(data)};
  }
};

// Every XDG home inside the scratch HOME, whatever the environment named.
void keep_homes_in_scratch() {
  const std::string home = std::getenv("HOME");
  ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
}

SetupContext context_for(const Payload& payload, std::optional<std::string> webkit) {
  keep_homes_in_scratch();
  SetupContext context;
  context.payload = &payload;
  const fs::path self = fs::path(std::getenv("HOME")) / "downloaded-setup";
  std::ofstream(self) << "setup program";
  context.self = self;
  context.self_image = self;
  context.version = "0.1.7";
  context.detect_webkit = [webkit] { return webkit; };
  return context;
}

std::vector<WorkerEvent> run_worker(const SetupContext& context, bool force_missing = false) {
  auto [sender, receiver] = make_channel({});
  install_worker(std::move(sender), force_missing, context);
  auto drained = receiver.drain();
  EXPECT_TRUE(drained.disconnected) << "the sender goes with the worker";
  return std::move(drained.events);
}

std::vector<float> fractions(const std::vector<WorkerEvent>& events) {
  std::vector<float> seen;
  for (const WorkerEvent& event : events) {
    if (event.kind == WorkerEvent::Kind::Progress) seen.push_back(event.fraction);
  }
  return seen;
}

TEST(InstallWorkerTest, AFinishedInstallReportsEveryStepThenTheProgram) {
  TestPayload test;
  const auto events = run_worker(context_for(test.payload, "2.44.0"));
  EXPECT_EQ(fractions(events), (std::vector<float>{0.05f, 0.12f, 0.6f, 0.7f, 0.82f, 0.9f, 1.0f}));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, WorkerEvent::Kind::Finished);
  const fs::path program = fs::path(std::getenv("HOME")) / ".local/bin/zanvel";
  EXPECT_EQ(events.back().program, program);
  EXPECT_TRUE(fs::exists(program));
  EXPECT_TRUE(fs::exists(fs::path(std::getenv("HOME")) / ".local/lib/zanvel/zanvel-setup"));
}

TEST(InstallWorkerTest, RefusalsReachTheWindowWithTheirCodesAndChangeNothing) {
  TestPayload tampered;
  tampered.payload.icons[2].digest[0] ^= 1;
  const auto bad = run_worker(context_for(tampered.payload, "2.44.0"));
  ASSERT_EQ(bad.size(), 2u);
  EXPECT_EQ(bad.back().kind, WorkerEvent::Kind::Failed);
  EXPECT_EQ(bad.back().exit_code, 3);
  EXPECT_THAT(bad.back().text, HasSubstr("payload integrity check failed: expected "));

  TestPayload good;
  for (const bool force : {false, true}) {
    const auto missing = run_worker(context_for(good.payload, force ? std::optional<std::string>("2.44.0") : std::nullopt), force);
    EXPECT_EQ(fractions(missing), (std::vector<float>{0.05f, 0.12f}));
    EXPECT_EQ(missing.back().exit_code, 5);
    EXPECT_THAT(missing.back().text, HasSubstr("install the package libwebkit2gtk-4.1-0"));
  }
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(std::getenv("HOME"))) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<fs::path>{"downloaded-setup"});
}

TEST(InstallWorkerTest, AGoneWindowLeavesTheInstallToFinish) {
  TestPayload test;
  auto [sender, receiver] = make_channel({});
  { auto gone = std::move(receiver); }
  ::testing::internal::CaptureStderr();
  install_worker(std::move(sender), false, context_for(test.payload, "2.44.0"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("progress receiver closed\n"));
  EXPECT_THAT(err, HasSubstr("completion receiver closed\n"));
  EXPECT_TRUE(fs::exists(fs::path(std::getenv("HOME")) / ".local/bin/zanvel"));
}

}  // namespace
}  // namespace zanvel::installer
