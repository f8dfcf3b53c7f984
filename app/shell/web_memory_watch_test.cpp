#include "app/shell/web_memory_watch.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace zanvel::shell {
namespace {

TEST(WebMemoryWatch, ReadsTheResidentSizeOfAStatmLine) {
  struct Case {
    const char* line;
    std::optional<std::uint64_t> bytes;
  };
  const Case cases[] = {
      {"12345 678 90 1 0 2000 0", 678u * 4096},
      {"5 3", 3u * 4096},
      {"0 0 0 0 0 0 0", 0u},
      {"", std::nullopt},
      {"12345", std::nullopt},
      {"12345 x 90", std::nullopt},
      {"12345 67x 90", std::nullopt},
      {"-1 678 90", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resident_bytes_of_statm(c.line, 4096), c.bytes) << '"' << c.line << '"';
  }
}

std::uint64_t own_resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::string line;
  std::getline(statm, line);
  return resident_bytes_of_statm(line, static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE))).value_or(0);
}

// A child process named `name` that holds `touched_mib` of its own memory until it is ended.
class HeldChild {
 public:
  HeldChild(const char* name, std::size_t touched_mib) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_NAME, name);
      const std::size_t size = touched_mib << 20;
      if (size > 0) {
        void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) ::_exit(3);
        std::memset(block, 1, size);
      }
      const char byte = 1;
      if (::write(ready[1], &byte, 1) != 1) ::_exit(4);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ready_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  HeldChild(const HeldChild&) = delete;
  HeldChild& operator=(const HeldChild&) = delete;
  ~HeldChild() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }

  // Whether the child was killed by SIGKILL; waits for it at most about 5 s.
  bool was_killed() {
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = 0;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      }
      ::usleep(10'000);
    }
    return false;
  }

  bool alive() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

TEST(WebMemoryWatch, EndsOnlyAWebProcessPastTheLimit) {
  // A forked child starts with the test's own resident pages; the limit sits above them.
  const auto limit_mib = static_cast<std::uint32_t>(own_resident_bytes() >> 20) + 128;
  HeldChild greedy(std::string(kWebProcessName).c_str(), 256);
  HeldChild modest(std::string(kWebProcessName).c_str(), 0);
  HeldChild other("zanvel-other", 256);
  ASSERT_TRUE(greedy.ready() && modest.ready() && other.ready());

  const auto named = child_processes_named(kWebProcessName);
  EXPECT_NE(std::find(named.begin(), named.end(), greedy.pid()), named.end());
  EXPECT_NE(std::find(named.begin(), named.end(), modest.pid()), named.end());
  EXPECT_EQ(std::find(named.begin(), named.end(), other.pid()), named.end());

  WebMemoryWatch watch(limit_mib);
  EXPECT_EQ(watch.look(), 1);
  EXPECT_TRUE(greedy.was_killed());
  EXPECT_TRUE(modest.alive());
  EXPECT_TRUE(other.alive());
  EXPECT_EQ(watch.look(), 0);
}

TEST(WebMemoryWatch, EndsNoProcessThatIsNotItsChildOrHasAnotherName) {
  HeldChild child(std::string(kWebProcessName).c_str(), 0);
  ASSERT_TRUE(child.ready());
  EXPECT_FALSE(end_child_process(child.pid(), "zanvel-other"));
  std::string parent_name;
  std::getline(std::ifstream("/proc/" + std::to_string(::getppid()) + "/comm"), parent_name);
  EXPECT_FALSE(end_child_process(::getppid(), parent_name));
  EXPECT_TRUE(child.alive());
  EXPECT_TRUE(end_child_process(child.pid(), kWebProcessName));
  EXPECT_TRUE(child.was_killed());
}

}  // namespace
}  // namespace zanvel::shell
