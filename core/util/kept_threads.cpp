#include "core/util/kept_threads.h"

#include <pthread.h>

#include <thread>

namespace zanvel::util {

void KeptThreads::post(Job job) {
  std::unique_lock lock(mutex_);
  jobs_.push_back(std::move(job));
  ++busy_;
  if (busy_ <= threads_) {
    lock.unlock();
    ready_.notify_one();
    return;
  }
  try {
    std::thread([this] { serve(); }).detach();
    ++threads_;
  } catch (...) {
    jobs_.pop_back();
    --busy_;
    throw;
  }
}

void KeptThreads::serve() {
  pthread_setname_np(pthread_self(), name_.c_str());
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return !jobs_.empty(); });
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    Delivery deliver = job();
    job = nullptr;
    lock.lock();
    --busy_;
    lock.unlock();
    deliver();
    deliver = nullptr;
    lock.lock();
  }
}

}  // namespace zanvel::util
