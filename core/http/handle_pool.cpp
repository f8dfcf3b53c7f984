#include "core/http/handle_pool.h"

#include "core/http/curl_global.h"

namespace zanvel::http::detail {

HandlePool::~HandlePool() {
  for (const auto& handle : idle_) clean_up(*handle);
}

std::unique_ptr<KeptHandle> HandlePool::take() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      std::unique_ptr<KeptHandle> handle = std::move(idle_.back());
      idle_.pop_back();
      return handle;
    }
  }
  ensure_curl_global();
  auto handle = std::make_unique<KeptHandle>();
  handle->easy = curl_easy_init();
  return handle;
}

void HandlePool::give_back(std::unique_ptr<KeptHandle> handle) {
  if (!handle) return;
  if (handle->easy) {
    std::lock_guard lock(mutex_);
    if (idle_.size() < capacity_) {
      idle_.push_back(std::move(handle));
      return;
    }
  }
  clean_up(*handle);
}

std::size_t HandlePool::idle() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

void HandlePool::clean_up(KeptHandle& handle) {
  if (handle.easy) curl_easy_cleanup(handle.easy);
  handle.easy = nullptr;
  handle.sent_headers = {};
}

}  // namespace zanvel::http::detail
