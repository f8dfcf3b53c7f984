// Owns a caller's side of one asynchronous transfer: it hands the transfer to the driver with the
// first wait (one entry into the strand for both, on the caller's thread when the strand is
// free, so the request goes out before the caller moves on), awaits its reply, headers or body
// pieces, and stops the transfer when dropped. Movable, not copyable; one coroutine uses it at a
// time. Waits end with Cancelled when the awaiting coroutine is
// cancelled through its cancellation slot, and that also stops the transfer.
#pragma once

#include <cstddef>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "core/http/transfer.h"

namespace zanvel::http::detail {

class MultiDriver;

class TransferHandle {
 public:
  TransferHandle() = default;
  TransferHandle(std::shared_ptr<MultiDriver> driver, std::shared_ptr<Transfer> transfer);
  TransferHandle(TransferHandle&&) noexcept = default;
  TransferHandle& operator=(TransferHandle&& other) noexcept;
  TransferHandle(const TransferHandle&) = delete;
  TransferHandle& operator=(const TransferHandle&) = delete;
  ~TransferHandle();

  asio::awaitable<ResponseResult> wait_response();
  asio::awaitable<HeadersResult> wait_headers();
  asio::awaitable<ChunkResult> next_chunk(ChunkTake take);

  // Valid after wait_headers() succeeded.
  const Transfer& transfer() const { return *transfer_; }
  bool valid() const { return transfer_ != nullptr; }

 private:
  void stop();

  std::shared_ptr<MultiDriver> driver_;
  std::shared_ptr<Transfer> transfer_;
  bool started_ = false;
};

}  // namespace zanvel::http::detail
