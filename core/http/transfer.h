// The state of one asynchronous transfer: its easy handle while libcurl runs it, the callers
// waiting for its reply, and for streams the bounded queue of body pieces with the pause and
// resume that keep it bounded. An HTTP/1 stream whose reader is busy with queued bytes also
// pauses at the next piece, so that what arrives meanwhile stays in the socket and comes in one
// read once the reader has taken them (libcurl would read it piece by piece as it arrives); a
// reader that stays away longer has the transfer resumed by its driver, and everything arriving
// is queued again until that reader's next read. Every member function runs on the client's strand, except the
// body reads (try_take, wait_chunk) and buffered_bytes(), which any thread may call: a reader
// takes what is queued, or leaves its wait, under the queue's lock without a trip to the strand.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/http/body_collector.h"
#include "core/http/easy_request.h"
#include "core/http/http_error.h"
#include "core/http/pending_op.h"
#include "core/http/request.h"

namespace zanvel::http::detail {

using ResponseResult = std::expected<Response, HttpError>;
using HeadersResult = std::expected<void, HttpError>;
using ChunkResult = std::expected<std::optional<std::string>, HttpError>;

// Collect gathers the whole body for one reply; Stream hands it out piece by piece.
enum class TransferMode { Collect, Stream };

// What one body read takes: the oldest piece received, or every piece received so far joined.
enum class ChunkTake { OnePiece, AllBuffered };

class Transfer : public std::enable_shared_from_this<Transfer> {
 public:
  Transfer(std::unique_ptr<EasyRequest> easy, TransferMode mode, std::size_t buffer_limit);
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // The running handle, or null once the transfer has ended.
  CURL* handle() const { return easy_ ? easy_->handle() : nullptr; }

  void wait_response(Waiter<ResponseResult> waiter);
  void wait_headers(Waiter<HeadersResult> waiter);

  // A body read from any thread: what is queued, the end, or a busy-reader error; none when the
  // reader has to wait. `resume` is set when the paused transfer should now go on
  // (resume_when_drained() on the strand).
  struct Taken {
    std::optional<ChunkResult> result;
    bool resume = false;
  };
  Taken try_take(ChunkTake take);
  // The same, with the waiter completed at once or held until a piece or the end arrives.
  // Returns whether the paused transfer should now go on.
  bool wait_chunk(Waiter<ChunkResult> waiter, ChunkTake take);
  // Lets a paused transfer go on once the reader has drained half the buffer, or all of it
  // after a pause for a busy reader.
  void resume_when_drained();
  // Whether the transfer paused for a busy reader since the last call (strand only).
  bool take_new_reader_pause();
  // The reader stayed away: a transfer still paused for it goes on, queueing what arrives until
  // the reader's next read.
  void resume_for_absent_reader();

  bool holds(const Ticket& ticket) const;

  // libcurl finished the transfer (already out of the multi handle) with this result. Called with
  // no libcurl call under way; with Delivery::Now the caller of wait_response() is completed at
  // once where its executor allows it.
  void finish(CURLcode result, Delivery delivery);
  // The transfer was stopped (already out of the multi handle): every wait ends with `error` and
  // buffered pieces are dropped.
  void fail(const HttpError& error);
  // The executor is shutting down and no wait can run any more: every wait is dropped unrun, so
  // the callers' coroutine frames, which hold this transfer, are freed.
  void abandon();

  // Valid once the headers wait has completed successfully.
  long status() const { return status_; }
  const Headers& headers() const { return headers_; }
  std::size_t buffered_bytes() const { return buffered_mirror_.load(std::memory_order_relaxed); }

 private:
  std::size_t take_streamed(std::string_view bytes);
  void headers_arrived();
  // These four need `queue_mutex_` held.
  std::optional<ChunkResult> take_locked(ChunkTake take);
  std::string pop_all_buffered();
  bool resume_due() const;
  void set_buffered(std::size_t bytes);
  void end(std::expected<void, HttpError> outcome);
  void end_with_error(const HttpError& error, Delivery delivery);
  // What a read after the last piece gets: the end, or the error that ended the transfer.
  ChunkResult end_of_body() const;

  std::unique_ptr<EasyRequest> easy_;
  TransferMode mode_;
  std::size_t buffer_limit_;
  std::optional<BodyCollector> collector_;

  PendingOp<ResponseResult> response_wait_;
  PendingOp<HeadersResult> headers_wait_;

  long status_ = 0;
  Headers headers_;
  bool headers_ready_ = false;
  std::optional<ResponseResult> response_;

  // The body queue, shared by the strand and the reader. `outcome_` is written on the strand
  // under the lock, so the strand alone may read it without.
  mutable std::mutex queue_mutex_;
  PendingOp<ChunkResult> chunk_wait_;
  std::deque<std::string> chunks_;
  std::size_t buffered_ = 0;
  std::atomic<std::size_t> buffered_mirror_{0};
  bool paused_ = false;
  // Set with `paused_` when the pause was for a busy reader rather than for the buffer's limit.
  bool paused_for_reader_ = false;
  // Pieces queue freely (up to the limit) until the reader's next read.
  bool reader_absent_ = false;
  // Strand only: HTTP/1 replies pause for a busy reader; a new such pause for the driver.
  bool pauses_for_reader_ = false;
  bool new_reader_pause_ = false;
  std::optional<std::expected<void, HttpError>> outcome_;
};

}  // namespace zanvel::http::detail
