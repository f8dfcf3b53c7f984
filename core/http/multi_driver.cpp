#include "core/http/multi_driver.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/query.hpp>

#include "core/http/curl_global.h"

namespace zanvel::http::detail {

namespace {

// How long a transfer stays paused for a reader busy with its queued bytes before the bytes
// arriving meanwhile are queued anyway.
constexpr auto kAbsentReader = std::chrono::milliseconds(1);

int poll_bit(bool read) { return read ? CURL_POLL_IN : CURL_POLL_OUT; }

// Asio's readiness waits only see new edges, and libcurl may leave bytes in a socket after one
// call; asking the socket directly keeps such bytes from waiting for the next edge.
bool ready_now(int fd, bool read) {
  pollfd entry{fd, static_cast<short>(read ? POLLIN : POLLOUT), 0};
  return ::poll(&entry, 1, 0) > 0 && entry.revents != 0;
}

// The drivers of one execution context. A transfer's pending wait holds the caller's coroutine,
// which holds the transfer and its driver; when the context shuts down before the stop that
// would end the wait has run, that cycle would never be freed. Shutting down abandons every
// driver's transfers first, which breaks it.
class DriverRegistry final : public asio::execution_context::service {
 public:
  static inline asio::execution_context::id id;

  explicit DriverRegistry(asio::execution_context& context) : asio::execution_context::service(context) {}

  void add(const std::shared_ptr<MultiDriver>& driver) {
    std::lock_guard lock(mutex_);
    std::erase_if(drivers_, [](const std::weak_ptr<MultiDriver>& entry) { return entry.expired(); });
    drivers_.push_back(driver);
  }

 private:
  void shutdown() override {
    std::vector<std::weak_ptr<MultiDriver>> drivers;
    {
      std::lock_guard lock(mutex_);
      drivers.swap(drivers_);
    }
    for (const auto& entry : drivers) {
      if (const auto driver = entry.lock()) driver->abandon_all();
    }
  }

  std::mutex mutex_;
  std::vector<std::weak_ptr<MultiDriver>> drivers_;
};

}  // namespace

std::shared_ptr<MultiDriver> MultiDriver::create(asio::any_io_executor executor) {
  ensure_curl_global();
  asio::execution_context& context = asio::query(executor, asio::execution::context);
  auto driver = std::shared_ptr<MultiDriver>(new MultiDriver(std::move(executor)));
  asio::use_service<DriverRegistry>(context).add(driver);
  return driver;
}

MultiDriver::MultiDriver(asio::any_io_executor executor)
    : multi_(curl_multi_init()), strand_(asio::make_strand(std::move(executor))), timer_(strand_), absence_timer_(strand_) {
  if (!multi_) return;
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &MultiDriver::on_socket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &MultiDriver::on_timer);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

MultiDriver::~MultiDriver() {
  release_sockets();
  if (!multi_) return;
  // Nothing may call back into a driver that is going away.
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, nullptr);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, nullptr);
  for (auto& [easy, transfer] : transfers_) curl_multi_remove_handle(multi_, easy);
  transfers_.clear();
  curl_multi_cleanup(multi_);
}

void MultiDriver::start(std::shared_ptr<Transfer> transfer) {
  CURL* easy = transfer->handle();
  if (!easy) return;
  if (!multi_) {
    transfer->fail(HttpError{HttpErrorKind::Other, "could not create a curl multi handle"});
    return;
  }
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &MultiDriver::on_close_socket);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
  // Adding asks for an immediate timeout, which is run here, in this strand turn, not posted.
  adding_ = true;
  due_now_ = false;
  const CURLMcode code = curl_multi_add_handle(multi_, easy);
  adding_ = false;
  if (code != CURLM_OK) {
    transfer->fail(HttpError{HttpErrorKind::Other, curl_multi_strerror(code)});
    return;
  }
  transfers_.emplace(easy, std::move(transfer));
  if (std::exchange(due_now_, false)) act(CURL_SOCKET_TIMEOUT, 0);
}

void MultiDriver::stop(const std::shared_ptr<Transfer>& transfer, const HttpError& error) {
  remove(transfer);
  transfer->fail(error);
}

void MultiDriver::stop_if_waiting(const std::shared_ptr<Transfer>& transfer, const Ticket& ticket) {
  if (transfer->holds(ticket)) stop(transfer, HttpError{HttpErrorKind::Cancelled, "the request was cancelled"});
}

void MultiDriver::resume(const std::shared_ptr<Transfer>& transfer) {
  transfer->resume_when_drained();
  watch_reader_pauses();
}

void MultiDriver::stop_all() {
  std::vector<std::shared_ptr<Transfer>> running;
  for (const auto& [easy, transfer] : transfers_) running.push_back(transfer);
  for (const auto& transfer : running) {
    stop(transfer, HttpError{HttpErrorKind::Cancelled, "the HTTP client was shut down"});
  }
}

void MultiDriver::abandon_all() {
  auto running = std::move(transfers_);
  transfers_.clear();
  for (const auto& [easy, transfer] : running) {
    curl_multi_remove_handle(multi_, easy);
    transfer->abandon();
  }
  // The context's reactor goes away with it; libcurl's kept connections close later, without Asio.
  release_sockets();
}

void MultiDriver::release_sockets() {
  for (auto& [socket, watch] : sockets_) {
    boost::system::error_code ignored;
    watch->descriptor.cancel(ignored);
    watch->descriptor.release();
  }
  sockets_.clear();
}

void MultiDriver::remove(const std::shared_ptr<Transfer>& transfer) {
  CURL* easy = transfer->handle();
  if (easy && transfers_.erase(easy) > 0) curl_multi_remove_handle(multi_, easy);
}

int MultiDriver::on_socket(CURL*, curl_socket_t socket, int what, void* self, void*) {
  return static_cast<MultiDriver*>(self)->watch_socket(socket, what);
}

int MultiDriver::on_timer(CURLM*, long timeout_ms, void* self) {
  static_cast<MultiDriver*>(self)->set_timer(timeout_ms);
  return 0;
}

int MultiDriver::on_close_socket(void* self, curl_socket_t socket) {
  return static_cast<MultiDriver*>(self)->close_socket(socket);
}

int MultiDriver::watch_socket(curl_socket_t socket, int what) {
  const auto known = sockets_.find(socket);
  if (what == CURL_POLL_REMOVE) {
    // The connection may be kept for a later request: the socket stays registered, unwatched. A
    // wait still pending finds nothing wanted and stops there.
    if (known != sockets_.end()) known->second->wanted = 0;
    return 0;
  }
  auto found = known;
  if (found == sockets_.end()) {
    auto watch = std::make_shared<SocketWatch>(strand_);
    boost::system::error_code error;
    watch->descriptor.assign(socket, error);
    if (error) return -1;
    found = sockets_.emplace(socket, std::move(watch)).first;
  }
  const std::shared_ptr<SocketWatch> watch = found->second;
  watch->wanted = what;
  if (what & CURL_POLL_IN) arm(watch, Direction::Read);
  if (what & CURL_POLL_OUT) arm(watch, Direction::Write);
  return 0;
}

int MultiDriver::close_socket(curl_socket_t socket) {
  const auto found = sockets_.find(socket);
  if (found == sockets_.end()) return ::close(socket);
  const std::shared_ptr<SocketWatch> watch = std::move(found->second);
  sockets_.erase(found);
  boost::system::error_code error;
  watch->descriptor.cancel(error);
  watch->descriptor.close(error);
  return error ? -1 : 0;
}

void MultiDriver::arm(const std::shared_ptr<SocketWatch>& watch, Direction direction) {
  const bool read = direction == Direction::Read;
  bool& waiting = read ? watch->waiting_read : watch->waiting_write;
  if (waiting) return;
  waiting = true;
  const curl_socket_t socket = watch->descriptor.native_handle();
  auto on_ready = [weak = weak_from_this(), watch, socket, direction](boost::system::error_code error) {
    (direction == Direction::Read ? watch->waiting_read : watch->waiting_write) = false;
    const auto self = weak.lock();
    if (!self || error == asio::error::operation_aborted) return;
    self->socket_ready(watch, socket, direction);
  };
  if (ready_now(socket, read)) {
    asio::post(strand_, [on_ready] { on_ready({}); });
    return;
  }
  watch->descriptor.async_wait(read ? asio::posix::descriptor_base::wait_read : asio::posix::descriptor_base::wait_write,
                               asio::bind_executor(strand_, on_ready));
}

void MultiDriver::socket_ready(const std::shared_ptr<SocketWatch>& watch, curl_socket_t socket, Direction direction) {
  const bool read = direction == Direction::Read;
  const auto is_current = [&] {
    const auto found = sockets_.find(socket);
    return found != sockets_.end() && found->second == watch && (watch->wanted & poll_bit(read));
  };
  if (!is_current()) return;
  act(socket, read ? CURL_CSELECT_IN : CURL_CSELECT_OUT);
  if (is_current()) arm(watch, direction);
}

void MultiDriver::set_timer(long timeout_ms) {
  const unsigned long serial = ++timer_serial_;
  if (timeout_ms <= 0) {
    timer_.cancel();
    if (timeout_ms < 0) return;
    if (adding_) {
      due_now_ = true;
      return;
    }
    // "At once" needs no timer: a plain post skips the timer queue and its system calls.
    asio::post(strand_, [weak = weak_from_this(), serial] {
      const auto self = weak.lock();
      if (self && serial == self->timer_serial_) self->act(CURL_SOCKET_TIMEOUT, 0);
    });
    return;
  }
  timer_.expires_after(std::chrono::milliseconds(timeout_ms));
  timer_.async_wait(asio::bind_executor(strand_, [weak = weak_from_this(), serial](boost::system::error_code error) {
    const auto self = weak.lock();
    if (!self || error || serial != self->timer_serial_) return;
    self->act(CURL_SOCKET_TIMEOUT, 0);
  }));
}

void MultiDriver::act(curl_socket_t socket, int events) {
  int running = 0;
  curl_multi_socket_action(multi_, socket, events, &running);
  collect_finished();
  watch_reader_pauses();
}

void MultiDriver::watch_reader_pauses() {
  for (const auto& [easy, transfer] : transfers_) {
    if (transfer->take_new_reader_pause()) paused_for_readers_.push_back(transfer);
  }
  if (paused_for_readers_.empty() || absence_timer_armed_) return;
  absence_timer_armed_ = true;
  absence_timer_.expires_after(kAbsentReader);
  absence_timer_.async_wait(asio::bind_executor(strand_, [weak = weak_from_this()](boost::system::error_code error) {
    const auto self = weak.lock();
    if (!self || error) return;
    self->resume_for_absent_readers();
  }));
}

void MultiDriver::resume_for_absent_readers() {
  absence_timer_armed_ = false;
  const auto paused = std::exchange(paused_for_readers_, {});
  for (const auto& entry : paused) {
    if (const auto transfer = entry.lock()) transfer->resume_for_absent_reader();
  }
  watch_reader_pauses();
}

void MultiDriver::collect_finished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    const CURLcode result = message->data.result;
    const auto found = transfers_.find(easy);
    if (found == transfers_.end()) continue;
    const std::shared_ptr<Transfer> transfer = std::move(found->second);
    transfers_.erase(found);
    curl_multi_remove_handle(multi_, easy);
    // A caller resumed at once holds this driver until it next waits: only when nothing else runs here.
    transfer->finish(result, transfers_.empty() ? Delivery::Now : Delivery::Later);
  }
}

}  // namespace zanvel::http::detail
