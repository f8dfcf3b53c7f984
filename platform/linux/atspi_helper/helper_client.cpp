#include "platform/linux/atspi_helper/helper_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "core/log/log.h"
#include "platform/linux/atspi_helper/wire.h"

extern char** environ;

namespace zanvel::platform::atspi_helper {
namespace {

using Clock = std::chrono::steady_clock;
using desktop::InputActionError;
using desktop::PortResult;
using Json = nlohmann::ordered_json;

std::mutex& default_program_mutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

std::optional<std::filesystem::path>& default_program() {
  static auto* program = new std::optional<std::filesystem::path>();
  return *program;
}

std::optional<std::filesystem::path> chosen_program() {
  if (const char* named = std::getenv(kHelperProgramVariable); named != nullptr && *named != '\0') {
    return std::filesystem::path(named);
  }
  std::lock_guard lock(default_program_mutex());
  return default_program();
}

long long milliseconds(Clock::duration duration) {
  return std::chrono::ceil<std::chrono::milliseconds>(duration).count();
}

// Writes all of `line` before `deadline`; false when the socket failed or stayed full.
bool write_before(int fd, const std::string& line, Clock::time_point deadline) {
  std::size_t sent = 0;
  while (sent < line.size()) {
    const ssize_t wrote = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (wrote > 0) {
      sent += static_cast<std::size_t>(wrote);
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const long long left = milliseconds(deadline - Clock::now());
    if (left <= 0) return false;
    pollfd ready{fd, POLLOUT, 0};
    if (::poll(&ready, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
  return true;
}

struct Spawned {
  pid_t pid = -1;
  int fd = -1;
};

std::expected<Spawned, std::string> spawn_helper(const std::filesystem::path& program) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::unexpected(std::strerror(errno));
  int child_end = pair[1];
  // dup2 onto the same number would keep close-on-exec set.
  if (child_end == kHelperSocket) {
    child_end = ::fcntl(pair[1], F_DUPFD_CLOEXEC, kHelperSocket + 1);
    ::close(pair[1]);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, child_end, kHelperSocket);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const std::string path = program.string();
  std::string helper_switch(kHelperSwitch);
  char* argv[] = {const_cast<char*>(path.c_str()), helper_switch.data(), nullptr};
  Spawned spawned;
  const int failed =
      child_end < 0 ? errno : ::posix_spawn(&spawned.pid, path.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (child_end >= 0) ::close(child_end);
  if (failed != 0) {
    ::close(pair[0]);
    return std::unexpected(fmt::format("{}: {}", path, std::strerror(failed)));
  }
  spawned.fd = pair[0];
  return spawned;
}

}  // namespace

struct HelperClient::Connection {
  pid_t pid = -1;
  int fd = -1;
  Clock::time_point started;
  bool ready = false;     // under the client's mutex_
  bool ended = false;     // under the client's mutex_: no signal goes to `pid` once set
  bool finished = false;  // under the client's mutex_: its reader is about to return
  std::mutex write_mutex;

  ~Connection() {
    if (fd >= 0) ::close(fd);
  }
};

struct HelperClient::Pending {
  std::string context;
  const Connection* connection = nullptr;
  std::condition_variable done;
  std::optional<PortResult<Json>> result;
};

void HelperClient::use_program(std::filesystem::path program) {
  std::lock_guard lock(default_program_mutex());
  default_program() = std::move(program);
}

HelperClient& HelperClient::instance() {
  // Never destroyed: the helper serves the process to its end.
  static HelperClient* client = new HelperClient(chosen_program());
  return *client;
}

HelperClient::HelperClient(std::optional<std::filesystem::path> program) : program_(std::move(program)) {}

HelperClient::~HelperClient() { stop(); }

void HelperClient::stop() {
  std::vector<std::pair<std::shared_ptr<Connection>, std::thread>> readers;
  {
    std::lock_guard lock(mutex_);
    if (current_ && !current_->ended) ::kill(current_->pid, SIGKILL);
    readers = std::move(readers_);
  }
  for (auto& reader : readers) reader.second.join();
}

PortResult<Json> HelperClient::call(const std::string& context, std::string_view name, Json args,
                                    std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  auto connection = connection_for(context);
  if (!connection) return std::unexpected(connection.error());
  auto pending = std::make_shared<Pending>();
  pending->context = context;
  pending->connection = connection->get();
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    // A helper that ended since it was chosen fails no more calls of its own.
    if ((*connection)->ended) {
      return std::unexpected(InputActionError::failed(context, "the accessibility helper ended during the call"));
    }
    id = next_id_++;
    pending_[id] = pending;
  }
  const std::string line =
      encode(CallRequest{id, std::string(name), static_cast<std::uint32_t>(limit.count()), std::move(args)});
  bool written = false;
  {
    std::lock_guard lock((*connection)->write_mutex);
    written = write_before((*connection)->fd, line, deadline);
  }
  // A helper that takes no call is ended; its end fails the call.
  if (!written) stop_hung(*connection);
  std::unique_lock lock(mutex_);
  if (!pending->done.wait_until(lock, deadline, [&] { return pending->result.has_value(); })) {
    pending_.erase(id);
    const Connection& waited = **connection;
    const bool hung = waited.ready || Clock::now() - waited.started > kStartLimit;
    lock.unlock();
    if (hung) stop_hung(*connection);
    return std::unexpected(InputActionError::failed(
        context, fmt::format("the accessibility helper gave no answer within {} ms", limit.count())));
  }
  return std::move(*pending->result);
}

void HelperClient::on_focus_change(std::function<void()> moved) {
  {
    std::lock_guard lock(watchers_mutex_);
    focus_watchers_.push_back(std::move(moved));
  }
  (void)connection_for("watch the accessibility focus");
}

void HelperClient::on_field_change(std::function<void()> changed) {
  {
    std::lock_guard lock(watchers_mutex_);
    field_watchers_.push_back(std::move(changed));
  }
  (void)connection_for("watch the focused field");
}

std::optional<pid_t> HelperClient::helper_pid() const {
  std::lock_guard lock(mutex_);
  if (!current_ || current_->ended) return std::nullopt;
  return current_->pid;
}

std::size_t HelperClient::starts() const {
  std::lock_guard lock(mutex_);
  return starts_;
}

std::size_t HelperClient::calls_waiting() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

std::expected<std::shared_ptr<HelperClient::Connection>, InputActionError> HelperClient::connection_for(
    const std::string& context) {
  std::lock_guard lock(mutex_);
  if (current_ && !current_->ended) return current_;
  if (!program_) {
    return std::unexpected(InputActionError::unavailable(
        context, fmt::format("no accessibility helper program is set ({})", kHelperProgramVariable)));
  }
  if (auto wait = gate_.wait_before_start(Clock::now())) {
    return std::unexpected(InputActionError::failed(
        context, fmt::format("the accessibility helper ended {} times in a row; it starts again in {} ms",
                             gate_.quick_failures(), milliseconds(*wait))));
  }
  return start(context);
}

std::expected<std::shared_ptr<HelperClient::Connection>, InputActionError> HelperClient::start(
    const std::string& context) {
  // Readers of helpers that ended are joined here, so that their threads do not pile up.
  std::erase_if(readers_, [](auto& reader) {
    if (!reader.first->finished) return false;
    reader.second.join();
    return true;
  });
  const auto now = Clock::now();
  auto spawned = spawn_helper(*program_);
  ++starts_;
  if (!spawned) {
    gate_.ended(now, now);
    return std::unexpected(
        InputActionError::failed(context, "the accessibility helper could not be started: " + spawned.error()));
  }
  auto connection = std::make_shared<Connection>();
  connection->pid = spawned->pid;
  connection->fd = spawned->fd;
  connection->started = now;
  current_ = connection;
  readers_.emplace_back(connection, std::thread(&HelperClient::read_until_end, this, connection));
  return connection;
}

void HelperClient::read_until_end(std::shared_ptr<Connection> connection) {
  LineBuffer buffer;
  char chunk[65536];
  bool readable = true;
  while (readable) {
    const ssize_t got = ::read(connection->fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    buffer.append(std::string_view(chunk, static_cast<std::size_t>(got)));
    if (buffer.overflowed()) break;
    while (auto line = buffer.next_line()) {
      auto message = decode(*line);
      if (!message) {
        readable = false;
        break;
      }
      deliver(std::move(*message), *connection);
    }
  }
  end(*connection);
  std::lock_guard lock(mutex_);
  connection->finished = true;
}

void HelperClient::deliver(HelperMessage message, Connection& connection) {
  if (auto* event = std::get_if<HelperEvent>(&message)) {
    if (event->name == kFocusEvent) tell_watchers(true);
    if (event->name == kFieldEvent) tell_watchers(false);
    if (event->name == kReadyEvent) {
      {
        std::lock_guard lock(mutex_);
        connection.ready = true;
      }
      log::write_line(fmt::format("accessibility: helper {} ready", connection.pid));
      // What took the focus before the helper listened was told to nobody.
      tell_watchers(true);
    }
    return;
  }
  std::uint64_t id = 0;
  PortResult<Json> result = Json();
  if (auto* reply = std::get_if<CallReply>(&message)) {
    id = reply->id;
    result = std::move(reply->value);
  } else if (auto* failure = std::get_if<CallFailure>(&message)) {
    id = failure->id;
    result = std::unexpected(error_of(*failure));
  } else {
    return;
  }
  std::lock_guard lock(mutex_);
  auto found = pending_.find(id);
  // An answer after its caller stopped waiting is dropped.
  if (found == pending_.end() || found->second->connection != &connection) return;
  found->second->result.emplace(std::move(result));
  found->second->done.notify_all();
  pending_.erase(found);
}

void HelperClient::end(Connection& connection) {
  {
    std::lock_guard lock(mutex_);
    if (!connection.ended) ::kill(connection.pid, SIGKILL);
    connection.ended = true;
  }
  ::waitpid(connection.pid, nullptr, 0);
  log::write_line(fmt::format("accessibility: helper {} ended", connection.pid));
  {
    std::lock_guard lock(mutex_);
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->second->connection != &connection) {
        ++it;
        continue;
      }
      it->second->result.emplace(std::unexpected(
          InputActionError::failed(it->second->context, "the accessibility helper ended during the call")));
      it->second->done.notify_all();
      it = pending_.erase(it);
    }
    if (current_.get() == &connection) current_.reset();
    gate_.ended(connection.started, Clock::now());
  }
  tell_watchers(true);
}

void HelperClient::stop_hung(const std::shared_ptr<Connection>& connection) {
  std::lock_guard lock(mutex_);
  if (!connection->ended) ::kill(connection->pid, SIGKILL);
}

void HelperClient::tell_watchers(bool focus_moved) {
  std::vector<std::function<void()>> watchers;
  {
    std::lock_guard lock(watchers_mutex_);
    if (focus_moved) watchers = focus_watchers_;
    watchers.insert(watchers.end(), field_watchers_.begin(), field_watchers_.end());
  }
  for (const auto& watcher : watchers) watcher();
}

}  // namespace zanvel::platform::atspi_helper
