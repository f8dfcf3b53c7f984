// The client against the real helper program over its real socket: calls answered, a helper
// killed in the middle of a call, a hung one, the restart after either, and a helper that cannot
// run at all.
#include "platform/linux/atspi_helper/helper_client.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "build_paths.h"
#include "platform/linux/field/field_calls.h"
#include "platform/linux/input/keyboard.h"
#include "platform/linux/testing/desktop_fixture.h"

namespace zanvel::platform::atspi_helper {
namespace {

using namespace std::chrono_literals;
using Read = std::optional<desktop::FocusedField>;

// The ports of this test program start the helper built beside it.
const bool kHelperNamed = ::setenv(kHelperProgramVariable, ZANVEL_ATSPI_HELPER_PROGRAM, 0) == 0;

desktop::PortResult<Read> read_field(HelperClient& client, std::chrono::milliseconds limit) {
  return client.call<Read>("read field", field::kReadCall, field::FieldQuery{}, limit);
}

template <class Done>
bool eventually(Done done, std::chrono::seconds limit = 10s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::string message_of(const desktop::PortResult<Read>& read) { return read ? "answered" : read.error().message(); }

class HelperClientTest : public ::testing::Test {
 protected:
  // A helper that has answered once: it runs and is ready.
  pid_t running_helper() {
    auto first = read_field(client_, 10s);
    EXPECT_TRUE(first) << message_of(first);
    EXPECT_TRUE(client_.helper_pid());
    return client_.helper_pid().value_or(-1);
  }

  HelperClient client_{std::filesystem::path(ZANVEL_ATSPI_HELPER_PROGRAM)};
};

TEST_F(HelperClientTest, CallsAreAnsweredByOneHelperStartedOnFirstUse) {
  ASSERT_TRUE(kHelperNamed);
  EXPECT_EQ(client_.helper_pid(), std::nullopt) << "nothing starts before the first call";
  const pid_t helper = running_helper();
  ASSERT_GT(helper, 0);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(read_field(client_, 2s));
  EXPECT_EQ(client_.helper_pid(), helper);
  EXPECT_EQ(client_.starts(), 1u);

  auto unknown = client_.call("list nothing", "no.such.call", nlohmann::ordered_json::object(), 2s);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "accessibility helper failed: unknown call no.such.call");
  auto bad = client_.call("read field", field::kReadCall, {{"active", "not a window"}}, 2s);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message().find("access focused AT-SPI field failed: bad arguments: "), std::string::npos)
      << bad.error().message();
  EXPECT_EQ(client_.helper_pid(), helper) << "a refused call leaves the helper running";
}

TEST_F(HelperClientTest, AHelperKilledMidCallFailsTheCallAndTheNextCallStartsAnother) {
  const pid_t helper = running_helper();
  ASSERT_GT(helper, 0);
  // Stopped, it holds the call unanswered until it is killed.
  ASSERT_EQ(::kill(helper, SIGSTOP), 0);
  std::optional<desktop::PortResult<Read>> during;
  std::thread caller([&] { during = read_field(client_, 60s); });
  ASSERT_TRUE(eventually([&] { return client_.calls_waiting() == 1; }));
  ASSERT_EQ(::kill(helper, SIGKILL), 0);
  caller.join();
  ASSERT_TRUE(during);
  ASSERT_FALSE(*during);
  EXPECT_EQ(during->error().message(), "read field failed: the accessibility helper ended during the call");

  auto after = read_field(client_, 10s);
  EXPECT_TRUE(after) << message_of(after);
  ASSERT_TRUE(client_.helper_pid());
  EXPECT_NE(*client_.helper_pid(), helper);
  EXPECT_EQ(client_.starts(), 2u);
  EXPECT_EQ(client_.calls_waiting(), 0u);
}

TEST_F(HelperClientTest, AHungHelperFailsTheCallWithinItsLimitAndIsReplaced) {
  const pid_t helper = running_helper();
  ASSERT_GT(helper, 0);
  ASSERT_EQ(::kill(helper, SIGSTOP), 0);
  auto hung = read_field(client_, 300ms);
  ASSERT_FALSE(hung);
  EXPECT_EQ(hung.error().message(), "read field failed: the accessibility helper gave no answer within 300 ms");
  // The hung helper is killed, not left behind.
  EXPECT_TRUE(eventually([&] { return ::kill(helper, 0) != 0; })) << "the hung helper still exists";

  auto after = read_field(client_, 10s);
  EXPECT_TRUE(after) << message_of(after);
  EXPECT_NE(client_.helper_pid().value_or(helper), helper);
}

// Counts the calls of a focus watcher; shared with the watcher, which may run until the client
// is gone.
struct FocusCount : std::enable_shared_from_this<FocusCount> {
  std::mutex mutex;
  std::condition_variable told;
  int times = 0;

  std::function<void()> watcher() {
    return [self = shared_from_this()] {
      std::lock_guard lock(self->mutex);
      ++self->times;
      self->told.notify_all();
    };
  }
  // True once it was called more than `before` times.
  bool heard_within(std::chrono::seconds limit, int before = 0) {
    std::unique_lock lock(mutex);
    return told.wait_for(lock, limit, [&] { return times > before; });
  }
  int heard() {
    std::lock_guard lock(mutex);
    return times;
  }
};

TEST_F(HelperClientTest, FocusEventsOfTheDesktopReachTheWatchers) {
  auto count = std::make_shared<FocusCount>();
  client_.on_focus_change(count->watcher());
  ASSERT_GT(running_helper(), 0);
  // The helper's ready came before its first answer.
  const int before = count->heard();
  const auto file = std::filesystem::path(std::getenv("ZANVEL_HOME")).parent_path() / "focus.txt";
  std::ofstream(file) << "takes the focus";
  platform::testing::DesktopFixture editor({"--editor", "Focus Notes", file.string()});
  ASSERT_TRUE(editor.ready());
  EXPECT_TRUE(count->heard_within(10s, before)) << "no focus event came through the helper";
}

// Field watchers hear focus moves and, beyond them, the typing in the focused field.
TEST_F(HelperClientTest, TypingInTheFocusedFieldReachesTheFieldWatchers) {
  auto focus = std::make_shared<FocusCount>();
  auto field = std::make_shared<FocusCount>();
  client_.on_focus_change(focus->watcher());
  client_.on_field_change(field->watcher());
  ASSERT_GT(running_helper(), 0);
  const int before = field->heard();
  const auto file = std::filesystem::path(std::getenv("ZANVEL_HOME")).parent_path() / "typing.txt";
  std::ofstream(file) << "typed into";
  platform::testing::DesktopFixture editor({"--editor", "Typing Notes", file.string()});
  ASSERT_TRUE(editor.ready());
  ASSERT_TRUE(field->heard_within(10s, before)) << "a focus move is a field change too";
  ASSERT_TRUE(eventually([&] {
    const auto read = read_field(client_, 2s);
    return read && read->has_value();
  })) << "the editor's field never had the focus";
  const int beyond_focus = field->heard() - focus->heard();

  auto x = x11::XConnection::open();
  ASSERT_TRUE(x) << x.error().message();
  input::KeySender keys(*x);
  ASSERT_TRUE(keys.send_unicode("abc"));
  EXPECT_TRUE(eventually([&] { return field->heard() - focus->heard() > beyond_focus; }))
      << "typing told no field change beyond the focus moves";
}

// Whatever took the focus before the helper listened was heard by nobody: watchers hear of the
// helper once it is ready, with no focus event on the desktop.
TEST_F(HelperClientTest, FocusAndFieldWatchersHearWhenAHelperIsReady) {
  auto focus = std::make_shared<FocusCount>();
  auto field = std::make_shared<FocusCount>();
  client_.on_focus_change(focus->watcher());
  client_.on_field_change(field->watcher());
  EXPECT_TRUE(focus->heard_within(10s));
  EXPECT_TRUE(field->heard_within(10s));
}

TEST_F(HelperClientTest, FocusWatchersHearWhenAHelperEnds) {
  auto count = std::make_shared<FocusCount>();
  client_.on_focus_change(count->watcher());
  ASSERT_TRUE(eventually([&] { return client_.helper_pid().has_value(); })) << "watching starts a helper";
  ASSERT_GT(running_helper(), 0);
  const int before = count->heard();
  ASSERT_EQ(::kill(*client_.helper_pid(), SIGKILL), 0);
  EXPECT_TRUE(count->heard_within(10s, before));
}

TEST(HelperClientStarts, AHelperThatCannotRunIsNotStartedAgainAndAgain) {
  struct Case {
    const char* program;
    const char* failure;  // the start of the first call's error
  };
  for (const Case& c :
       {Case{"/bin/false", "read field failed: the accessibility helper ended during the call"},
        Case{"/nonexistent/zanvel", "read field failed: the accessibility helper could not be started"}}) {
    HelperClient client{std::filesystem::path(c.program)};
    auto first = read_field(client, 5s);
    ASSERT_FALSE(first) << c.program;
    EXPECT_EQ(first.error().message().rfind(c.failure, 0), 0u) << first.error().message();
    std::string last;
    for (int call = 0; call < 30; ++call) {
      auto read = read_field(client, 2s);
      ASSERT_FALSE(read) << c.program;
      last = read.error().message();
    }
    EXPECT_LE(client.starts(), RestartGate::kFreeRestarts + 1) << c.program;
    EXPECT_NE(last.find("it starts again in"), std::string::npos) << last;
  }
}

TEST(HelperClientStarts, WithoutAProgramEveryCallIsUnavailable) {
  HelperClient client{std::nullopt};
  auto read = read_field(client, 1s);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(),
            "read field is not available here: no accessibility helper program is set (ZANVEL_ATSPI_HELPER)");
  EXPECT_EQ(client.starts(), 0u);
}

}  // namespace
}  // namespace zanvel::platform::atspi_helper
