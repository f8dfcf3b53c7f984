// KeptThreads: threads kept between jobs, each waiting for the next one. A thread is made only
// when every kept one is still inside an earlier job (one whose caller gave up keeps its thread
// until it returns), so the threads number at most the jobs that ever ran at once. A job hands
// back its delivery, run once its thread counts as free again, so that the caller's next job
// finds that thread free. Never destroy an instance whose threads run: keep it for the process.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace zanvel::util {

class KeptThreads {
 public:
  using Delivery = std::move_only_function<void()>;
  using Job = std::move_only_function<Delivery()>;

  // `name` is each thread's name (at most 15 characters).
  explicit KeptThreads(std::string name) : name_(std::move(name)) {}

  // Throws std::system_error when a needed thread cannot be made.
  void post(Job job);

 private:
  void serve();

  const std::string name_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  std::size_t threads_ = 0;
  std::size_t busy_ = 0;  // jobs queued or running
};

}  // namespace zanvel::util
