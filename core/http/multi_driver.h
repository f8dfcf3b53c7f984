// Drives one libcurl multi handle on an Asio executor through libcurl's socket API: libcurl says
// which sockets to watch and when to wake it, Asio waits for readiness and the timer, and every
// libcurl call runs on one strand. A socket stays registered with Asio from its first watch until
// libcurl closes it, so a kept-alive connection is not registered again for each request. No thread of its own. Public calls other than strand() must
// run on that strand; the driver lives as long as anything holds it.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <curl/curl.h>

#include "core/http/http_error.h"
#include "core/http/pending_op.h"
#include "core/http/transfer.h"

namespace zanvel::http::detail {

using Strand = asio::strand<asio::any_io_executor>;

class MultiDriver : public std::enable_shared_from_this<MultiDriver> {
 public:
  static std::shared_ptr<MultiDriver> create(asio::any_io_executor executor);
  MultiDriver(const MultiDriver&) = delete;
  MultiDriver& operator=(const MultiDriver&) = delete;
  ~MultiDriver();

  const Strand& strand() const { return strand_; }

  // How many transfer handles use this driver now; any thread may read and change it.
  std::size_t users() const { return users_.load(std::memory_order_relaxed); }
  void add_user() { users_.fetch_add(1, std::memory_order_relaxed); }
  void drop_user() { users_.fetch_sub(1, std::memory_order_relaxed); }

  // Hands a transfer to libcurl; a refusal fails it at once.
  void start(std::shared_ptr<Transfer> transfer);
  // Takes a running transfer out of libcurl (closing its connection) and fails it with `error`.
  void stop(const std::shared_ptr<Transfer>& transfer, const HttpError& error);
  // The same, only when the wait that `ticket` names is still pending.
  void stop_if_waiting(const std::shared_ptr<Transfer>& transfer, const Ticket& ticket);
  // Lets a paused transfer go on when its reader has drained it.
  void resume(const std::shared_ptr<Transfer>& transfer);
  // Stops every running transfer: the client that owned the driver is gone.
  void stop_all();
  // The executor's context is shutting down and runs nothing more: every transfer is taken out
  // of libcurl and its waits are dropped unrun. Called only once no thread runs the context.
  void abandon_all();

 private:
  // One socket libcurl asked to watch. `wanted` holds CURL_POLL_IN / CURL_POLL_OUT bits.
  struct SocketWatch {
    explicit SocketWatch(const Strand& strand) : descriptor(strand) {}
    asio::posix::stream_descriptor descriptor;
    int wanted = 0;
    bool waiting_read = false;
    bool waiting_write = false;
  };
  enum class Direction { Read, Write };

  explicit MultiDriver(asio::any_io_executor executor);

  static int on_socket(CURL* easy, curl_socket_t socket, int what, void* self, void* socket_data);
  static int on_timer(CURLM* multi, long timeout_ms, void* self);
  static int on_close_socket(void* self, curl_socket_t socket);
  int watch_socket(curl_socket_t socket, int what);
  // libcurl closes the socket: Asio lets go of it first.
  int close_socket(curl_socket_t socket);
  void release_sockets();
  void arm(const std::shared_ptr<SocketWatch>& watch, Direction direction);
  void socket_ready(const std::shared_ptr<SocketWatch>& watch, curl_socket_t socket, Direction direction);
  void set_timer(long timeout_ms);
  void act(curl_socket_t socket, int events);
  void collect_finished();
  // Transfers that paused for a busy reader go on after a while even if it stays away.
  void watch_reader_pauses();
  void resume_for_absent_readers();
  void remove(const std::shared_ptr<Transfer>& transfer);

  CURLM* multi_;
  Strand strand_;
  asio::steady_timer timer_;
  unsigned long timer_serial_ = 0;
  // Set while start() adds a handle; `due_now_` then records a request to act at once.
  bool adding_ = false;
  bool due_now_ = false;
  std::unordered_map<curl_socket_t, std::shared_ptr<SocketWatch>> sockets_;
  std::unordered_map<CURL*, std::shared_ptr<Transfer>> transfers_;
  asio::steady_timer absence_timer_;
  bool absence_timer_armed_ = false;
  std::vector<std::weak_ptr<Transfer>> paused_for_readers_;
  std::atomic<std::size_t> users_{0};
};

}  // namespace zanvel::http::detail
