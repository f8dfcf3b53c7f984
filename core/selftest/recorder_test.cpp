// The shared line sink: every line of every copy, from any thread, in each pusher's order.
#include "core/selftest/recorder.h"

#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace zanvel::selftest {
namespace {

TEST(Recorder, KeepsEveryLineOfEightThreadsEachInItsOrder) {
  constexpr int kThreads = 8;
  constexpr int kLines = 1000;
  Recorder recorder;
  std::vector<std::thread> pushers;
  for (int thread = 0; thread < kThreads; ++thread) {
    // Each thread pushes through a copy of its own, as a scheduler holding its sink would.
    pushers.emplace_back([sink = recorder, thread] {
      for (int line = 0; line < kLines; ++line) sink.push(fmt::format("{} {}", thread, line));
    });
  }
  for (auto& pusher : pushers) pusher.join();

  const std::vector<std::string> lines = recorder.lines();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  std::map<int, int> next_of_thread;
  for (const std::string& text : lines) {
    int thread = -1, line = -1;
    ASSERT_EQ(std::sscanf(text.c_str(), "%d %d", &thread, &line), 2) << text;
    EXPECT_EQ(line, next_of_thread[thread]) << "thread " << thread << " out of order";
    next_of_thread[thread] = line + 1;
  }
  for (int thread = 0; thread < kThreads; ++thread) EXPECT_EQ(next_of_thread[thread], kLines);
}

TEST(Recorder, CopiesShareOneListAndLinesAreASnapshot) {
  Recorder recorder;
  const Recorder copy = recorder;
  std::string line = "Reminder: stand up";
  recorder.push(line);
  line = "changed afterwards";
  copy.push("");
  copy.push(std::string_view("tea\0time", 8));

  std::vector<std::string> snapshot = copy.lines();
  EXPECT_EQ(snapshot, (std::vector<std::string>{"Reminder: stand up", "", std::string("tea\0time", 8)}));
  snapshot.clear();
  EXPECT_EQ(recorder.lines().size(), 3u);
  EXPECT_TRUE(Recorder().lines().empty());
}

}  // namespace
}  // namespace zanvel::selftest
