#include "core/http/caller_thread_sender.h"

#include <atomic>
#include <thread>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <curl/curl.h>

#include "core/http/body_collector.h"
#include "core/http/curl_global.h"
#include "core/http/easy_request.h"
#include "core/http/headers.h"

namespace zanvel::http {

namespace {

// Longest wait between two looks at the stop flags when nothing else wakes the loop.
constexpr int kPollMillis = 1000;

// Held by the one caller-thread request of the process.
std::atomic<bool> process_slot_taken{false};

class ProcessSlot {
 public:
  ProcessSlot() : held_(!process_slot_taken.exchange(true, std::memory_order_acquire)) {}
  ProcessSlot(const ProcessSlot&) = delete;
  ProcessSlot& operator=(const ProcessSlot&) = delete;
  ~ProcessSlot() {
    if (held_) process_slot_taken.store(false, std::memory_order_release);
  }
  bool held() const { return held_; }

 private:
  bool held_;
};

// Blocking one worker is tolerable only where another remains: the runtime has a worker for
// each hardware thread. Asked once: the count is read from a system file each time.
bool another_worker_remains() {
  static const bool remains = std::thread::hardware_concurrency() > 1;
  return remains;
}

bool is_https(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  return url.size() >= kScheme.size() && equals_ignoring_case(url.substr(0, kScheme.size()), kScheme);
}

HttpError cancelled(std::string message) { return HttpError{HttpErrorKind::Cancelled, std::move(message)}; }

}  // namespace

struct CallerThreadSender::State {
  State() : multi(curl_multi_init()) { kept.easy = curl_easy_init(); }
  ~State() {
    if (multi) curl_multi_cleanup(multi);
    if (kept.easy) curl_easy_cleanup(kept.easy);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Wakes a running request so that it sees the flags; libcurl allows it from any thread.
  void wake() {
    if (multi) curl_multi_wakeup(multi);
  }

  CURLM* multi;
  detail::KeptHandle kept;  // reused by every request, one at a time
  std::atomic<bool> closed{false};
};

namespace {

// The result of `easy` once libcurl reports it done.
std::optional<CURLcode> finished(CURLM* multi, CURL* easy) {
  std::optional<CURLcode> result;
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
  }
  return result;
}

// Runs `easy` on the sender's multi handle until it ends or a stop flag is set.
std::expected<void, HttpError> drive(CallerThreadSender::State& state, detail::EasyRequest& easy,
                                     const std::atomic<bool>& cancel_requested) {
  CURLM* multi = state.multi;
  if (curl_multi_add_handle(multi, easy.handle()) != CURLM_OK) {
    return std::unexpected(HttpError{HttpErrorKind::Other, "could not start the request"});
  }
  std::optional<CURLcode> result;
  while (!result && !state.closed.load() && !cancel_requested.load()) {
    int running = 0;
    curl_multi_perform(multi, &running);
    result = finished(multi, easy.handle());
    if (!result && running == 0) result = CURLE_RECV_ERROR;  // ended without a message: not expected of libcurl
    if (!result) curl_multi_poll(multi, nullptr, 0, kPollMillis, nullptr);
  }
  curl_multi_remove_handle(multi, easy.handle());
  if (!result && state.closed.load()) return std::unexpected(cancelled("the HTTP client was shut down"));
  if (!result) return std::unexpected(cancelled("the request was cancelled"));
  if (*result != CURLE_OK) return std::unexpected(easy.error_for(*result));
  return {};
}

}  // namespace

CallerThreadSender::CallerThreadSender() : state_(std::make_shared<State>()) { detail::ensure_curl_global(); }

CallerThreadSender::~CallerThreadSender() { close(); }

void CallerThreadSender::close() {
  state_->closed.store(true);
  state_->wake();
}

namespace {

using SendResult = std::expected<Response, HttpError>;

// Where the blocking part runs: the executor under the caller's strand, so that the strand stays
// free for the caller's other branches (a timer, a cancellation) meanwhile.
asio::any_io_executor outside_strand(const asio::any_io_executor& executor) {
  if (const auto* strand = executor.target<asio::strand<asio::any_io_executor>>()) return strand->get_inner_executor();
  return executor;
}

struct Job {
  std::shared_ptr<CallerThreadSender::State> state;
  std::unique_ptr<detail::EasyRequest> easy;
  std::shared_ptr<std::atomic<bool>> cancel_requested = std::make_shared<std::atomic<bool>>(false);

  SendResult run() {
    detail::BodyCollector collector(*easy);
    easy->set_body_sink([&collector](std::string_view bytes) { return collector.take(bytes); });
    auto driven = drive(*state, *easy, *cancel_requested);
    if (!driven) return std::unexpected(driven.error());
    return Response{easy->status(), easy->take_headers(), collector.take_body()};
  }
};

// The blocking part is deferred: it starts on this thread once the caller's handler has returned
// and left its strand. The reply is dispatched: the caller resumes here at once when its strand
// is free.
asio::awaitable<SendResult> run_outside_strand(Job job) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(SendResult)>(
      [](auto handler, Job job) {
        auto slot = asio::get_associated_cancellation_slot(handler);
        if (slot.is_connected()) {
          // Runs on another thread while this one blocks.
          slot.assign([flag = job.cancel_requested, weak = std::weak_ptr(job.state)](asio::cancellation_type) {
            flag->store(true);
            if (auto state = weak.lock()) state->wake();
          });
        }
        auto resume_on = asio::get_associated_executor(handler);
        auto blocking_on = outside_strand(resume_on);
        asio::defer(blocking_on, [handler = std::move(handler), job = std::move(job), resume_on, blocking_on]() mutable {
          SendResult result = job.run();
          asio::dispatch(resume_on, [handler = std::move(handler), result = std::move(result)]() mutable {
            asio::get_associated_cancellation_slot(handler).clear();
            std::move(handler)(std::move(result));
          });
          // The request and its body are freed once the caller has its reply.
          asio::defer(blocking_on, [spent = std::move(job.easy)] {});
        });
      },
      asio::use_awaitable, std::move(job));
}

}  // namespace

asio::awaitable<std::optional<std::expected<Response, HttpError>>> CallerThreadSender::try_send(Request& request) const {
  if (!is_https(request.url) || !another_worker_remains()) co_return std::nullopt;
  const std::shared_ptr<State> state = state_;
  ProcessSlot slot;
  if (!slot.held()) co_return std::nullopt;
  if (state->closed.load()) co_return std::unexpected(cancelled("the HTTP client was shut down"));
  if (!state->multi) co_return std::unexpected(HttpError{HttpErrorKind::Other, "could not create a curl multi handle"});
  auto easy = detail::EasyRequest::create_on(state->kept, std::move(request));
  if (!easy) co_return std::unexpected(easy.error());
  // Named before the await: g++ 12 destroys a temporary argument of an awaited call twice.
  Job job{state, std::move(*easy)};
  co_return co_await run_outside_strand(std::move(job));
}

}  // namespace zanvel::http
