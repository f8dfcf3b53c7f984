#include "core/cloud/sealed_thread.h"

#include <pthread.h>

#include <future>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>

namespace zanvel::cloud {

// Never stopped, so its executor stays valid for every transfer, whichever client started it.
asio::io_context& sealed_io() {
  struct Loop {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  };
  static Loop* const loop = [] {
    auto* made = new Loop();
    std::thread([made] {
      pthread_setname_np(pthread_self(), "zanvel-sealed");
      made->io.run();
    }).detach();
    return made;
  }();
  return loop->io;
}

void settle_sealed_thread() {
  std::promise<void> ran;
  auto mark = [&ran] { ran.set_value(); };
  asio::post(sealed_io(), mark);
  ran.get_future().wait();
}

}  // namespace zanvel::cloud
