#include "platform/linux/atspi_helper/helper_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "core/util/kept_threads.h"
#include "platform/linux/atspi_helper/wire.h"

namespace zanvel::platform::atspi_helper {
namespace {

using desktop::InputActionError;
using desktop::PortResult;

constexpr std::chrono::milliseconds kReadyLimit{5000};

// The writing end, shared by the call threads and the focus listener.
class Sender {
 public:
  explicit Sender(int fd) : fd_(fd) {}

  void send(const HelperMessage& message) {
    const std::string line = encode(message);
    std::lock_guard lock(mutex_);
    std::size_t sent = 0;
    while (sent < line.size()) {
      const ssize_t wrote = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return;  // the caller is gone; its end of the socket tells the reader
      sent += static_cast<std::size_t>(wrote);
    }
  }

 private:
  int fd_;
  std::mutex mutex_;
};

void answer(const CallTable& calls, const CallRequest& request, Sender& sender) {
  const CallTable::Handler* handler = calls.find(request.call);
  if (handler == nullptr) {
    sender.send(
        failure_of(request.id, InputActionError::failed("accessibility helper", "unknown call " + request.call)));
    return;
  }
  auto result = (*handler)(request.args, work_limit(std::chrono::milliseconds(request.limit_ms)));
  if (result) {
    sender.send(CallReply{request.id, std::move(*result)});
  } else {
    sender.send(failure_of(request.id, result.error()));
  }
}

// The threads that wait for the calls' answers; never destroyed: they outlive the serving loop.
util::KeptThreads& call_threads() {
  static auto* threads = new util::KeptThreads("zanvel-atspi-in");
  return *threads;
}

// Starts the accessibility thread and waits until it runs jobs.
void start_accessibility_thread() {
  auto& thread = atspi::AccessibilityThread::instance();
  (void)thread.call<bool>("accessibility helper", kReadyLimit, [] { return PortResult<bool>(true); });
}

}  // namespace

std::chrono::milliseconds work_limit(std::chrono::milliseconds limit) {
  return limit > 2 * kAnswerMargin ? limit - kAnswerMargin : limit / 2;
}

void serve(int fd, const CallTable& calls) {
  auto sender = std::make_shared<Sender>(fd);
  start_accessibility_thread();
  atspi::AccessibilityThread::instance().on_focus_change(
      [sender] { sender->send(HelperEvent{std::string(kFocusEvent)}); });
  atspi::AccessibilityThread::instance().on_field_change(
      [sender] { sender->send(HelperEvent{std::string(kFieldEvent)}); });
  sender->send(HelperEvent{std::string(kReadyEvent)});
  LineBuffer buffer;
  char chunk[65536];
  while (true) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    buffer.append(std::string_view(chunk, static_cast<std::size_t>(got)));
    if (buffer.overflowed()) return;
    while (auto line = buffer.next_line()) {
      auto message = decode(*line);
      if (!message) return;
      auto* request = std::get_if<CallRequest>(&*message);
      if (request == nullptr) continue;
      // The table lives as long as the process serves.
      call_threads().post([&calls, request = std::move(*request), sender]() -> util::KeptThreads::Delivery {
        answer(calls, request, *sender);
        return [] {};
      });
    }
  }
}

}  // namespace zanvel::platform::atspi_helper
