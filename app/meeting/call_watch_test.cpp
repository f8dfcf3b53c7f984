#include "app/meeting/call_watch.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/meeting/notices.h"
#include "app/meeting/notification_server_for_tests.h"
#include "app/proactive/desktop_sink.h"
#include "app/shell/pump_for_tests.h"
#include "core/chat/memory_repo.h"
#include "core/meeting/selftest_stubs.h"
#include "core/meeting/system_audio.h"
#include "core/util/test_scratch.h"

namespace zanvel::app {
namespace {

using namespace std::chrono_literals;
using shell::testing::pump_until;
using testing::NotificationServer;

TEST(CallWatch, OnlyOtherProcessesCallAppsCount) {
  const std::string own = std::to_string(::getpid());
  struct Case {
    const char* name;
    audio::SourceOutputs outputs;
    bool call;
  };
  for (const Case& c : std::vector<Case>{
           {"nothing records", {}, false},
           {"a recorder that is no call app", {{1, {"parecord", "", "10"}}}, false},
           {"zoom by its binary", {{1, {"parecord", "", "10"}}, {4, {"zoom", "", "11"}}}, true},
           {"a Flatpak id", {{2, {"", "com.slack.Slack", "12"}}}, true},
           {"this process, whatever it says", {{3, {"firefox", "", own.c_str()}}}, false},
       }) {
    EXPECT_EQ(any_call(c.outputs), c.call) << c.name;
  }
}

TEST(MeetingNotices, OfferRecordingAndOutcomeGoThroughTheNotificationServer) {
  NotificationServer server;
  if (!server.ready()) GTEST_SKIP() << "no session bus to own the notification name on";
  auto prompts = NotificationPrompts::create(session_bus());

  std::optional<meeting::OfferAnswer> answer;
  prompts->offer([&](meeting::OfferAnswer given) { answer = given; });
  ASSERT_TRUE(pump_until([&] { return server.notices.size() == 1; }));
  EXPECT_EQ(server.notices[0].body, "Take notes for this call?");
  EXPECT_EQ(server.notices[0].actions, (std::vector<std::string>{"take-notes", "Take notes", "not-now", "Not now"}));
  server.invoke(server.notices[0].id, "take-notes");
  ASSERT_TRUE(pump_until([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, meeting::OfferAnswer::TakeNotes);

  bool stopped = false;
  prompts->recording([&] { stopped = true; });
  ASSERT_TRUE(pump_until([&] { return server.notices.size() == 2; }));
  EXPECT_EQ(server.notices[1].body, "Taking notes for this call.");
  EXPECT_EQ(server.notices[1].actions, (std::vector<std::string>{"stop", "Stop"}));
  server.invoke(server.notices[1].id, "stop");
  ASSERT_TRUE(pump_until([&] { return stopped; }));

  prompts->tell("Saved meeting notes: Launch Review.");
  ASSERT_TRUE(pump_until([&] { return server.notices.size() == 3; }));
  EXPECT_EQ(server.notices[2].body, "Saved meeting notes: Launch Review.");
  EXPECT_TRUE(server.notices[2].actions.empty());

  // An offer that goes away unanswered is a "not now".
  answer.reset();
  prompts->offer([&](meeting::OfferAnswer given) { answer = given; });
  ASSERT_TRUE(pump_until([&] { return server.notices.size() == 4; }));
  server.close(server.notices[3].id, 1);
  ASSERT_TRUE(pump_until([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, meeting::OfferAnswer::NotNow);

  // A withdrawn offer is closed, and a click that comes after it answers nothing.
  answer.reset();
  prompts->offer([&](meeting::OfferAnswer given) { answer = given; });
  ASSERT_TRUE(pump_until([&] { return server.notices.size() == 5; }));
  const std::uint32_t withdrawn = server.notices[4].id;
  prompts->withdraw();
  ASSERT_TRUE(pump_until([&] { return !server.closed_by_caller.empty(); }));
  EXPECT_EQ(server.closed_by_caller, std::vector<std::uint32_t>{withdrawn});
  server.invoke(withdrawn, "take-notes");
  shell::testing::pump_for(200ms);
  EXPECT_FALSE(answer.has_value());
}

// A child program with extra environment, ended by its pid.
pid_t start_child(std::vector<std::string> argv, const char* extra_env = nullptr) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (extra_env != nullptr) ::putenv(const_cast<char*>(extra_env));
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

int wait_child(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// The level of the 16-bit samples after the 44-byte header.
double wav_level(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  if (bytes.size() <= 44) return 0;
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
    const auto value = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
    sum += double(value) * value;
    ++count;
  }
  return std::sqrt(sum / double(count)) / 32768.0;
}

// On a private sound server's null sink (scripts/with-audio.sh): a zoom recording stream brings
// the offer, "take-notes" records what the sink plays into others.wav, and the end of the
// stream finishes the notes.
TEST(MeetingOnSoundServer, AZoomRecordingIsOfferedRecordedAndFinishedWhenItCloses) {
  if (std::getenv("PULSE_SERVER") == nullptr) GTEST_SKIP() << "no private sound server";
  NotificationServer server;
  if (!server.ready()) GTEST_SKIP() << "no session bus to own the notification name on";
  util::testing::ScratchDir home;
  const auto tone = home / "tone.wav";
  ASSERT_EQ(wait_child(start_child({"sox", "-n", "-r", "48000", "-c", "2", tone.string(), "synth", "3", "sine", "440",
                                    "vol", "0.5"})),
            0);

  auto runtime = runtime::Runtime::create({.workers = 2, .blocking_threads = 4}).value();
  auto memory = chat::open_repo_memory(home.path());
  meeting::SessionOptions options{
      .home = home.path(),
      .prompts = NotificationPrompts::create(session_bus()),
      .audio = std::make_shared<meeting::SystemMeetingAudio>(),
      .enabled = [] { return true; },
      .services =
          [memory] {
            return meeting::NotesServices{
                std::make_shared<meeting::selftest_stubs::QueuedTranscriber>(std::vector<std::string>{"A tone."}),
                std::make_shared<meeting::selftest_stubs::FixedVoiceSplitter>(std::vector<meeting::SpeakerTurn>{}),
                std::make_shared<meeting::selftest_stubs::CannedNotesModel>(nlohmann::json{{"title", "Tone call"}}),
                memory};
          },
      .now = [] { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); },
  };
  auto session = meeting::MeetingSession::create(*runtime, std::move(options));
  auto watch = audio::watch_source_outputs([session](const audio::SourceOutputs& outputs) {
    session->calls_changed(any_call(outputs));
  }, nullptr);
  ASSERT_TRUE(watch) << watch.error();

  const pid_t call = start_child({"parecord", (home / "call.wav").string()},
                                 "PULSE_PROP=application.process.binary=zoom");
  ASSERT_TRUE(pump_until([&] { return !server.notices.empty(); }));
  EXPECT_EQ(server.notices[0].body, "Take notes for this call?");
  server.invoke(server.notices[0].id, "take-notes");
  ASSERT_TRUE(pump_until([&] { return server.notices.size() == 2; }));
  EXPECT_EQ(server.notices[1].body, "Taking notes for this call.");

  // The devices take a moment to open; the tone plays for three seconds.
  EXPECT_EQ(wait_child(start_child({"paplay", tone.string()})), 0);
  ::kill(call, SIGTERM);
  wait_child(call);
  ASSERT_TRUE(pump_until([&] { return server.notices.size() == 3; }, 15s)) << "the notes did not finish in 15 s";
  EXPECT_EQ(server.notices[2].body, "Saved meeting notes: Tone call.");

  std::filesystem::path folder;
  for (const auto& entry : std::filesystem::directory_iterator(home / "meetings")) folder = entry.path();
  ASSERT_FALSE(folder.empty());
  EXPECT_GT(wav_level(folder / "others.wav"), 0.05);
  EXPECT_TRUE(std::filesystem::exists(folder / "transcript.md"));
  watch->reset();
  runtime->shutdown();
}

}  // namespace
}  // namespace zanvel::app
