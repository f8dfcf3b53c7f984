#include "core/proactive/driver.h"

#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

#include "core/runtime/runtime.h"
#include "core/util/test_scratch.h"
#include "core/util/wall_clock.h"

namespace zanvel::proactive::scheduler {
namespace {

// Keeps the delivered texts for the test's thread.
struct WaitedLines final : ProactiveSink {
  void deliver(const std::string& text) override {
    std::lock_guard lock(mutex);
    lines.push_back(text);
    arrived.notify_all();
  }
  bool wait_for_count(std::size_t count) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(20), [&] { return lines.size() >= count; });
  }
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::string> lines;
};

// The driver ticks on a save of the store and at the next reminder's wall-clock time.
TEST(SchedulerDriver, TicksWhenTheStoreIsSavedAndWhenAReminderComesDue) {
  auto runtime = runtime::Runtime::create({.workers = 1, .blocking_threads = 1}).value();
  util::testing::ScratchDir scratch;
  auto store = std::make_shared<ProactiveStore>(scratch.path(), scratch / "proactive.json");
  auto sink = std::make_shared<WaitedLines>();
  store->set_model(sink, nullptr);
  start_ticks(*runtime, store);
  const auto add = [&](std::string id, double at) {
    ASSERT_TRUE(store->change([&](StoreData& data) {
      data.reminders.push_back({id, id, at, "none", std::nullopt, false});
      return true;
    }));
  };
  add("due", util::unix_now() - 60);
  ASSERT_TRUE(sink->wait_for_count(1));
  add("soon", util::unix_now() + 0.5);
  ASSERT_TRUE(sink->wait_for_count(2));
  // While the alarm waits for a reminder an hour away, a save still wakes the driver at once.
  add("later", util::unix_now() + 3600);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  add("now", util::unix_now() - 1);
  ASSERT_TRUE(sink->wait_for_count(3));
  const std::lock_guard lock(sink->mutex);
  EXPECT_EQ(sink->lines, (std::vector<std::string>{"Reminder: due", "Reminder: soon", "Reminder: now"}));
}

}  // namespace
}  // namespace zanvel::proactive::scheduler
