#include "core/writer/field.h"

#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace zanvel::writer::field {
namespace {

// The threads of this process, as the kernel counts them.
int thread_count() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  }
  return -1;
}

// The field threads that exist now.
std::size_t field_thread_count() {
  std::size_t count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "zanvel-field") ++count;
  }
  return count;
}

// A port that notes the thread of every read and, while `hold` is set, keeps a read waiting.
class ThreadNotingPort final : public desktop::FieldPort {
 public:
  desktop::PortResult<std::optional<desktop::FocusedField>> read_focused_field() override {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::unique_lock lock(mutex_);
    threads_.insert(::gettid());  // the kernel's id: not reused at once, as a thread's may be
    names_.insert(name);
    released_.wait(lock, [this] { return !hold_; });
    return std::optional<desktop::FocusedField>(desktop::FocusedField{});
  }

  void hold(bool on) {
    {
      std::lock_guard lock(mutex_);
      hold_ = on;
    }
    released_.notify_all();
  }
  std::size_t threads_seen() {
    std::lock_guard lock(mutex_);
    return threads_.size();
  }
  std::set<std::string> names() {
    std::lock_guard lock(mutex_);
    return names_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool hold_ = false;
  std::set<pid_t> threads_;
  std::set<std::string> names_;
};

TEST(FieldCalls, CallsInARowReuseTheKeptThreads) {
  auto port = std::make_shared<ThreadNotingPort>();
  ASSERT_TRUE(read_port(port));
  const int threads = thread_count();
  for (int call = 0; call < 30; ++call) ASSERT_TRUE(read_port(port)) << "call " << call;
  EXPECT_EQ(thread_count(), threads);
  EXPECT_LE(port->threads_seen(), field_thread_count());
  EXPECT_EQ(port->names(), std::set<std::string>{"zanvel-field"});
}

// A call that hangs is given up and keeps its thread; the next call runs on another, and once the
// hung call returns both threads are kept for later calls.
TEST(FieldCalls, AHungCallIsGivenUpWithoutHoldingTheNext) {
  auto port = std::make_shared<ThreadNotingPort>();
  ASSERT_TRUE(read_port(port));
  port->hold(true);
  const auto hung = read_port(port);
  ASSERT_FALSE(hung);
  EXPECT_NE(hung.error().message().find("no answer within 2 s"), std::string::npos) << hung.error().message();
  port->hold(false);
  ASSERT_TRUE(read_port(port));
  const int threads = thread_count();
  for (int call = 0; call < 10; ++call) ASSERT_TRUE(read_port(port)) << "call " << call;
  EXPECT_EQ(thread_count(), threads);
}

}  // namespace
}  // namespace zanvel::writer::field
