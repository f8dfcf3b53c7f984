// The hand-over between two processes: the first start owns the socket, a second hands over its
// arguments and working folder and is told to exit; and the deep links among a start's arguments.
#include "app/shell/single_instance.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/shell/main_loop.h"
#include "core/util/test_scratch.h"

namespace zanvel::shell {
namespace {

using namespace std::chrono_literals;

// In a forked child: waits for the socket, claims it, and exits 0 when it was handed over.
[[noreturn]] void run_second_start(const std::filesystem::path& socket) {
  for (int tries = 0; tries < 1000 && !std::filesystem::exists(socket); ++tries) {
    std::this_thread::sleep_for(10ms);
  }
  auto claim = SingleInstance::claim(socket, {{"--open", "zanvel:chat"}, "/work/place"}, [](SecondStart) {});
  _exit(claim && claim->outcome == SingleInstance::Outcome::HandedOver ? 0 : 1);
}

// Waits for `child` for at most 20 s; kills it when it is still running then.
int wait_child(pid_t child) {
  for (int tries = 0; tries < 2000; ++tries) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(10ms);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return -2;
}

TEST(SingleInstance, SecondStartHandsItsArgumentsToTheFirst) {
  util::testing::ScratchDir scratch;
  auto socket = scratch / "run" / "zanvel.sock";
  // Forked before this process starts any thread of its own.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    run_second_start(socket);
  }
  if (auto ready = init_main_loop(); !ready) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    GTEST_SKIP() << ready.error().message;
  }
  std::vector<SecondStart> received;
  auto claim = SingleInstance::claim(socket, {{"first"}, "/"},
                                     [&](SecondStart start) { received.push_back(std::move(start)); });
  ASSERT_TRUE(claim) << claim.error().message;
  ASSERT_EQ(claim->outcome, SingleInstance::Outcome::Primary);

  struct stat info{};
  ASSERT_EQ(::stat(socket.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(socket.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0077, 0u);

  EXPECT_EQ(wait_child(child), 0);
  for (int tries = 0; tries < 500 && received.empty(); ++tries) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].args, (std::vector<std::string>{"--open", "zanvel:chat"}));
  EXPECT_EQ(received[0].working_dir, "/work/place");
}

TEST(SingleInstance, AStaleSocketFileDoesNotBlockTheFirstStart) {
  util::testing::ScratchDir scratch;
  auto socket = scratch / "zanvel.sock";
  {
    auto first = SingleInstance::claim(socket, {{}, "/"}, [](SecondStart) {});
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_EQ(first->outcome, SingleInstance::Outcome::Primary);
  }
  // A crashed instance leaves its file behind; nobody listens on it any more.
  std::FILE* stale = std::fopen(socket.c_str(), "w");
  ASSERT_NE(stale, nullptr);
  std::fclose(stale);
  auto again = SingleInstance::claim(socket, {{}, "/"}, [](SecondStart) {});
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(again->outcome, SingleInstance::Outcome::Primary);
}

TEST(DeepLinks, PicksTheArgumentsOfTheScheme) {
  std::vector<std::string> args = {"--flag", "zanvel:open?x=1", "zanvel:", "zanvelx:y", "zanvel://a"};
  EXPECT_EQ(deep_links_in(args, "zanvel"), (std::vector<std::string>{"zanvel:open?x=1", "zanvel://a"}));
}

}  // namespace
}  // namespace zanvel::shell
