#include "core/agent_bridge/selftest_harness.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/files/unicode_text.h"
#include "core/runtime/clock.h"
#include "core/runtime/timer.h"

namespace zanvel::agent_bridge::selftest_harness {

namespace asio = boost::asio;

struct FakeAgent::Connection {
  Connection(int writer_fd, int reader_fd) : writer(writer_fd), reader(reader_fd) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    ::close(writer);
    ::close(reader);
  }

  std::mutex mutex;
  int writer;
  int reader;
  std::vector<char> buffer = std::vector<char>(8192);
  std::string pending;  // bytes read past the last line handed out
};

namespace {

// One line up to its line feed, or none at the end of the stream or on a failed read; the bytes
// of a line cut short by a failure are dropped.
std::optional<std::string> read_line(FakeAgent::Connection& connection) {
  for (;;) {
    const std::size_t newline = connection.pending.find('\n');
    if (newline != std::string::npos) {
      std::string line = connection.pending.substr(0, newline + 1);
      connection.pending.erase(0, newline + 1);
      return line;
    }
    const ssize_t count = ::read(connection.reader, connection.buffer.data(), connection.buffer.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      connection.pending.clear();
      return std::nullopt;
    }
    connection.pending.append(connection.buffer.data(), static_cast<std::size_t>(count));
  }
}

std::optional<Json> parse_line(const std::string& line) {
  const std::string_view text = files::trim_unicode(line);
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

void FakeAgent::send(const Json& value) const {
  const std::string line = value.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  std::lock_guard lock(connection_->mutex);
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t count = ::send(connection_->writer, line.data() + written, line.size() - written, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      return;
    }
    written += static_cast<std::size_t>(count);
  }
}

asio::awaitable<std::optional<Json>> FakeAgent::recv() const {
  auto read = [connection = connection_]() -> std::optional<Json> {
    std::lock_guard lock(connection->mutex);
    std::optional<std::string> line = read_line(*connection);
    return line ? parse_line(*line) : std::nullopt;
  };
  try {
    co_return co_await runtime_->spawn_blocking(std::move(read));
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

std::optional<FakeAgent> connect(runtime::Runtime& runtime, const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) {
    return std::nullopt;
  }
  const int reader = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (reader < 0) {
    return std::nullopt;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (::connect(reader, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(reader);
    return std::nullopt;
  }
  const timeval limit{.tv_sec = kWaitLimit.count() / 1000, .tv_usec = (kWaitLimit.count() % 1000) * 1000};
  (void)::setsockopt(reader, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  const int writer = ::fcntl(reader, F_DUPFD_CLOEXEC, 0);
  if (writer < 0) {
    ::close(reader);
    return std::nullopt;
  }
  return FakeAgent(runtime, std::make_shared<FakeAgent::Connection>(writer, reader));
}

asio::awaitable<bool> wait_for_prompts(runtime::WatchReceiver<PromptList>& prompts,
                                       std::function<bool(const PromptList&)> condition) {
  const auto deadline = runtime::Clock::now() + kWaitLimit;
  for (;;) {
    if (condition(prompts.borrow_and_update())) {
      co_return true;
    }
    const auto now = runtime::Clock::now();
    if (now >= deadline) {
      co_return false;
    }
    auto change = prompts.changed();
    auto outcome = co_await runtime::timeout(deadline - now, std::move(change));
    if (!outcome || !*outcome) {
      co_return false;
    }
  }
}

std::string TestIdle::describe() const { return is_idle() ? "TestIdle(true)" : "TestIdle(false)"; }

asio::awaitable<void> TestPhone::present(IslandPromptItem item) {
  {
    std::lock_guard lock(mutex_);
    pushed_.push_back(std::move(item.id));
  }
  notify.notify_waiters();
  co_return;
}

asio::awaitable<void> TestPhone::withdraw(std::string) { co_return; }

std::vector<std::string> TestPhone::pushed() const {
  std::lock_guard lock(mutex_);
  return pushed_;
}

asio::awaitable<std::optional<std::string>> TestSummarizer::summarise(FinishedTurn turn) {
  std::string answer = "Summary: " + turn.last_assistant_message;
  {
    std::lock_guard lock(mutex_);
    captured_ = CapturedTurn{std::move(turn.session_prompt), std::move(turn.last_user_message),
                             std::move(turn.last_assistant_message)};
  }
  notify.notify_waiters();
  co_return answer;
}

std::optional<CapturedTurn> TestSummarizer::captured() const {
  std::lock_guard lock(mutex_);
  return captured_;
}

}  // namespace zanvel::agent_bridge::selftest_harness
