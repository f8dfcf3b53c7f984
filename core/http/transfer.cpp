#include "core/http/transfer.h"

#include <algorithm>
#include <utility>

namespace zanvel::http::detail {

namespace {

HttpError busy_reader() {
  return HttpError{HttpErrorKind::Other, "another next_chunk() is already waiting on this stream"};
}

HttpError reply_taken() { return HttpError{HttpErrorKind::Other, "the reply was already taken"}; }

// The whole reply goes to its waiter by move, or waits in `kept` for one; the body is never copied.
void hand_over(PendingOp<ResponseResult>& wait, std::optional<ResponseResult>& kept, ResponseResult result,
               Delivery delivery) {
  if (!wait.waiting()) {
    kept = std::move(result);
    return;
  }
  kept = std::unexpected(reply_taken());
  wait.complete(std::move(result), delivery);
}

}  // namespace

Transfer::Transfer(std::unique_ptr<EasyRequest> easy, TransferMode mode, std::size_t buffer_limit)
    : easy_(std::move(easy)), mode_(mode), buffer_limit_(buffer_limit) {
  if (mode_ == TransferMode::Collect) {
    collector_.emplace(*easy_);
    easy_->set_body_sink([this](std::string_view bytes) { return collector_->take(bytes); });
    return;
  }
  easy_->set_body_sink([this](std::string_view bytes) { return take_streamed(bytes); });
  easy_->set_headers_done([this] { headers_arrived(); });
}

void Transfer::wait_response(Waiter<ResponseResult> waiter) {
  if (response_) {
    std::move(waiter).deliver(std::exchange(*response_, std::unexpected(reply_taken())));
    return;
  }
  response_wait_.hold(std::move(waiter));
}

void Transfer::wait_headers(Waiter<HeadersResult> waiter) {
  if (headers_ready_ || outcome_) {
    std::move(waiter).deliver(headers_ready_ ? HeadersResult{} : *outcome_);
    return;
  }
  headers_wait_.hold(std::move(waiter));
}

Transfer::Taken Transfer::try_take(ChunkTake take) {
  std::lock_guard lock(queue_mutex_);
  Taken taken{take_locked(take), false};
  taken.resume = resume_due();
  return taken;
}

bool Transfer::wait_chunk(Waiter<ChunkResult> waiter, ChunkTake take) {
  std::unique_lock lock(queue_mutex_);
  if (auto result = take_locked(take)) {
    const bool resume = resume_due();
    lock.unlock();
    std::move(waiter).deliver(std::move(*result));
    return resume;
  }
  chunk_wait_.hold(std::move(waiter));
  return resume_due();
}

std::optional<ChunkResult> Transfer::take_locked(ChunkTake take) {
  reader_absent_ = false;
  if (!chunks_.empty()) {
    std::string chunk;
    if (take == ChunkTake::AllBuffered) {
      chunk = pop_all_buffered();
    } else {
      chunk = std::move(chunks_.front());
      chunks_.pop_front();
    }
    set_buffered(buffered_ - chunk.size());
    return ChunkResult(std::move(chunk));
  }
  if (outcome_) return end_of_body();
  if (chunk_wait_.waiting()) return std::unexpected(busy_reader());
  return std::nullopt;
}

bool Transfer::holds(const Ticket& ticket) const {
  if (response_wait_.holds(ticket) || headers_wait_.holds(ticket)) return true;
  std::lock_guard lock(queue_mutex_);
  return chunk_wait_.holds(ticket);
}

void Transfer::finish(CURLcode result, Delivery delivery) {
  if (outcome_) return;
  if (result != CURLE_OK) {
    end_with_error(easy_->error_for(result), delivery);  // pieces already in stay readable
    return;
  }
  std::optional<Response> reply;
  if (mode_ == TransferMode::Collect) reply = Response{easy_->status(), easy_->take_headers(), collector_->take_body()};
  end({});
  if (reply) hand_over(response_wait_, response_, std::move(*reply), delivery);
}

void Transfer::fail(const HttpError& error) {
  if (outcome_) return;
  {
    std::lock_guard lock(queue_mutex_);
    chunks_.clear();
    set_buffered(0);
  }
  end_with_error(error, Delivery::Later);
}

void Transfer::abandon() {
  auto response = response_wait_.release();
  auto headers = headers_wait_.release();
  std::optional<Waiter<ChunkResult>> chunk;
  {
    std::lock_guard lock(queue_mutex_);
    chunk = chunk_wait_.release();
  }
}

// The transfer is over before its waiter runs: a waiter run at once may already send again.
void Transfer::end_with_error(const HttpError& error, Delivery delivery) {
  end(std::unexpected(error));
  if (mode_ == TransferMode::Collect) hand_over(response_wait_, response_, std::unexpected(error), delivery);
}

void Transfer::end(std::expected<void, HttpError> outcome) {
  if (!headers_ready_ && outcome && easy_) {
    status_ = easy_->status();
    headers_ = easy_->take_headers();
    headers_ready_ = true;
  }
  std::optional<Waiter<ChunkResult>> reader;
  {
    std::lock_guard lock(queue_mutex_);
    outcome_ = std::move(outcome);
    reader = chunk_wait_.release();
  }
  headers_wait_.complete(headers_ready_ ? HeadersResult{} : *outcome_);
  if (reader) std::move(*reader).deliver(end_of_body());
  collector_.reset();
  easy_.reset();
}

std::size_t Transfer::take_streamed(std::string_view bytes) {
  std::unique_lock lock(queue_mutex_);
  if (chunk_wait_.waiting()) {
    std::optional<Waiter<ChunkResult>> reader = chunk_wait_.release();
    lock.unlock();
    std::move(*reader).deliver(std::string(bytes));
    return bytes.size();
  }
  // libcurl keeps paused bytes and hands them again after the resume.
  if (buffered_ > 0 && pauses_for_reader_ && !reader_absent_) {
    paused_ = true;
    paused_for_reader_ = true;
    new_reader_pause_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (buffered_ > 0 && bytes.size() > buffer_limit_ - std::min(buffered_, buffer_limit_)) {
    paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  chunks_.emplace_back(bytes);
  set_buffered(buffered_ + bytes.size());
  return bytes.size();
}

void Transfer::headers_arrived() {
  pauses_for_reader_ = easy_->is_http1();
  status_ = easy_->status();
  headers_ = easy_->headers();
  headers_ready_ = true;
  headers_wait_.complete(HeadersResult{});
}

std::string Transfer::pop_all_buffered() {
  std::string joined = std::move(chunks_.front());
  chunks_.pop_front();
  if (chunks_.empty()) return joined;
  joined.reserve(buffered_);
  for (const std::string& piece : chunks_) joined += piece;
  chunks_.clear();
  return joined;
}

bool Transfer::resume_due() const { return paused_ && buffered_ <= (paused_for_reader_ ? 0 : buffer_limit_ / 2); }

void Transfer::resume_when_drained() {
  {
    std::lock_guard lock(queue_mutex_);
    if (!easy_ || !resume_due()) return;
    paused_ = false;
    paused_for_reader_ = false;
  }
  // May hand the held bytes to take_streamed before it returns.
  curl_easy_pause(easy_->handle(), CURLPAUSE_CONT);
}

bool Transfer::take_new_reader_pause() { return std::exchange(new_reader_pause_, false); }

void Transfer::resume_for_absent_reader() {
  {
    std::lock_guard lock(queue_mutex_);
    if (!easy_ || !paused_for_reader_) return;
    paused_ = false;
    paused_for_reader_ = false;
    reader_absent_ = true;
  }
  curl_easy_pause(easy_->handle(), CURLPAUSE_CONT);
}

ChunkResult Transfer::end_of_body() const {
  if (*outcome_) return std::nullopt;
  return std::unexpected(outcome_->error());
}

void Transfer::set_buffered(std::size_t bytes) {
  buffered_ = bytes;
  buffered_mirror_.store(bytes, std::memory_order_relaxed);
}

}  // namespace zanvel::http::detail
