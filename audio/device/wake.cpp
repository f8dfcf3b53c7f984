#include "audio/device/wake.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

namespace zanvel::audio {
namespace {

long futex(std::atomic<std::uint32_t>* word, int op, std::uint32_t value, const timespec* timeout) {
  return ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), op, value, timeout, nullptr, 0);
}

}  // namespace

std::int64_t steady_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void WakeBell::ring() {
  rings_.fetch_add(1, std::memory_order_seq_cst);
  if (waiters_.load(std::memory_order_seq_cst) != 0) {
    futex(&rings_, FUTEX_WAKE_PRIVATE, 1, nullptr);
  }
}

bool WakeBell::wait(std::uint32_t ticket, std::optional<std::int64_t> deadline_ns) {
  waiters_.fetch_add(1, std::memory_order_seq_cst);
  bool rung = true;
  while (rings_.load(std::memory_order_seq_cst) == ticket) {
    if (!deadline_ns) {
      futex(&rings_, FUTEX_WAIT_PRIVATE, ticket, nullptr);
      continue;
    }
    std::int64_t left = *deadline_ns - steady_now_ns();
    if (left <= 0) {
      rung = false;
      break;
    }
    timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
    futex(&rings_, FUTEX_WAIT_PRIVATE, ticket, &timeout);
  }
  waiters_.fetch_sub(1, std::memory_order_seq_cst);
  return rung;
}

}  // namespace zanvel::audio
