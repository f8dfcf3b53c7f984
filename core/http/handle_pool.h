// The easy handles a client's requests take in turn. A finished request gives its handle back
// with the options and header lines it set, so the next request of the same shape sets only what
// differs, and no request pays for making and freeing a handle and its buffers. At most
// `capacity` idle handles are held; more are cleaned up. Safe from any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "core/http/easy_request.h"

namespace zanvel::http::detail {

class HandlePool {
 public:
  explicit HandlePool(std::size_t capacity) : capacity_(capacity) {}
  HandlePool(const HandlePool&) = delete;
  HandlePool& operator=(const HandlePool&) = delete;
  ~HandlePool();

  // An idle handle, or a new one (whose easy is null when libcurl could not make one).
  std::unique_ptr<KeptHandle> take();
  // The handle is out of every multi handle and no request uses it any more.
  void give_back(std::unique_ptr<KeptHandle> handle);

  std::size_t idle() const;

 private:
  static void clean_up(KeptHandle& handle);

  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<KeptHandle>> idle_;
};

}  // namespace zanvel::http::detail
