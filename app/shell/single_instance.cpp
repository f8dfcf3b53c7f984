#include "app/shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "app/shell/main_loop.h"
#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/log/log.h"

namespace zanvel::shell {
namespace {

// The most a second start may send: its arguments and working folder as one JSON line.
constexpr std::size_t kMaxHandOver = 1 << 20;
constexpr int kHandOverTimeoutMs = 5000;

ShellError errno_error(std::string_view what) {
  return ShellError{fmt::format("single instance: {}: {}", what, std::strerror(errno))};
}

std::filesystem::path runtime_dir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0') {
    return runtime;
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home == nullptr ? "/tmp" : home) / ".zanvel-run";
}

std::expected<sockaddr_un, ShellError> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string text = path.string();
  if (text.size() >= sizeof(address.sun_path)) {
    return std::unexpected(ShellError{fmt::format("single instance: socket path too long: {}", text)});
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Reads up to the first line feed, waiting at most kHandOverTimeoutMs for each piece.
std::optional<std::string> read_line(int fd) {
  std::string line;
  char buffer[4096];
  while (line.size() < kMaxHandOver) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, kHandOverTimeoutMs) <= 0) {
      return std::nullopt;
    }
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return std::nullopt;
    }
    line.append(buffer, static_cast<std::size_t>(got));
    if (auto end = line.find('\n'); end != std::string::npos) {
      line.resize(end);
      return line;
    }
  }
  return std::nullopt;
}

std::string encode(const SecondStart& start) {
  nlohmann::ordered_json message = {{"args", start.args}, {"cwd", start.working_dir.string()}};
  return json::write_compact(message) + "\n";
}

std::optional<SecondStart> decode(std::string_view line) {
  auto parsed = json::parse_ordered(line);
  if (!parsed || !parsed->is_object()) {
    return std::nullopt;
  }
  auto args = parsed->find("args");
  auto cwd = parsed->find("cwd");
  if (args == parsed->end() || !args->is_array() || cwd == parsed->end() || !cwd->is_string()) {
    return std::nullopt;
  }
  SecondStart start;
  for (const auto& arg : *args) {
    if (!arg.is_string()) {
      return std::nullopt;
    }
    start.args.push_back(arg.get<std::string>());
  }
  start.working_dir = cwd->get<std::string>();
  return start;
}

// Connects to a running instance and hands `start` over. False when nobody listens.
std::expected<bool, ShellError> hand_over(const sockaddr_un& address, const SecondStart& start) {
  util::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    return std::unexpected(errno_error("socket"));
  }
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno == ECONNREFUSED || errno == ENOENT) {
      return false;
    }
    return std::unexpected(errno_error("connect"));
  }
  if (!write_all(fd.get(), encode(start))) {
    return std::unexpected(errno_error("send"));
  }
  auto ack = read_line(fd.get());
  if (!ack || *ack != "ok") {
    return std::unexpected(ShellError{"single instance: the running instance did not answer"});
  }
  return true;
}

std::expected<util::UniqueFd, ShellError> make_folder_and_lock(const std::filesystem::path& socket_path) {
  std::filesystem::path folder = socket_path.parent_path();
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(errno_error("create folder"));
  }
  std::string lock_path = socket_path.string() + ".lock";
  util::UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock.valid()) {
    return std::unexpected(errno_error("open lock"));
  }
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      return std::unexpected(errno_error("lock"));
    }
  }
  return lock;
}

std::expected<util::UniqueFd, ShellError> listen_on(const std::filesystem::path& path, const sockaddr_un& address) {
  ::unlink(path.c_str());
  util::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    return std::unexpected(errno_error("socket"));
  }
  // Owner only from the first moment: the socket file is made with the process umask.
  mode_t previous = ::umask(0077);
  int bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::umask(previous);
  if (bound != 0) {
    return std::unexpected(errno_error("bind"));
  }
  ::chmod(path.c_str(), 0600);
  if (::listen(fd.get(), 8) != 0) {
    return std::unexpected(errno_error("listen"));
  }
  return fd;
}

}  // namespace

std::filesystem::path instance_socket_path(std::string_view name) {
  return runtime_dir() / fmt::format("{}.sock", name);
}

std::expected<SingleInstance::Claim, ShellError> SingleInstance::claim(const std::filesystem::path& socket_path,
                                                                      const SecondStart& start,
                                                                      SecondStartHandler on_second_start) {
  auto address = socket_address(socket_path);
  if (!address) {
    return std::unexpected(address.error());
  }
  // The lock makes "is anyone there? then I am" one step between two starts at once.
  auto lock = make_folder_and_lock(socket_path);
  if (!lock) {
    return std::unexpected(lock.error());
  }
  auto handed = hand_over(*address, start);
  if (!handed) {
    return std::unexpected(handed.error());
  }
  if (*handed) {
    return Claim{Outcome::HandedOver, nullptr};
  }
  auto listener = listen_on(socket_path, *address);
  if (!listener) {
    return std::unexpected(listener.error());
  }
  std::unique_ptr<SingleInstance> handle(
      new SingleInstance(socket_path, std::move(*listener), std::move(*lock), std::move(on_second_start)));
  return Claim{Outcome::Primary, std::move(handle)};
}

SingleInstance::SingleInstance(std::filesystem::path path, util::UniqueFd listener, util::UniqueFd lock,
                               SecondStartHandler handler)
    : path_(std::move(path)), listener_(std::move(listener)), lock_(std::move(lock)), handler_(std::move(handler)) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) == 0) {
    wake_read_ = util::UniqueFd(pipe_fds[0]);
    wake_write_ = util::UniqueFd(pipe_fds[1]);
  }
  // Later starts wait on the lock only while this one decides; release it once listening.
  ::flock(lock_.get(), LOCK_UN);
  thread_ = std::thread([this] { accept_loop(); });
}

SingleInstance::~SingleInstance() {
  if (wake_write_.valid()) {
    char stop = 0;
    [[maybe_unused]] ssize_t ignored = ::write(wake_write_.get(), &stop, 1);
  }
  if (thread_.joinable()) {
    thread_.join();
  }
  ::unlink(path_.c_str());
}

void SingleInstance::accept_loop() {
  for (;;) {
    pollfd waits[2] = {{listener_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
    int ready = ::poll(waits, wake_read_.valid() ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0 || (waits[1].revents & POLLIN) != 0) {
      return;
    }
    util::UniqueFd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer.valid()) {
      continue;
    }
    auto line = read_line(peer.get());
    auto start = line ? decode(*line) : std::nullopt;
    if (!start) {
      log::write_line("app: second start sent a malformed hand-over");
      continue;
    }
    write_all(peer.get(), "ok\n");
    post([handler = handler_, start = std::move(*start)]() mutable { handler(std::move(start)); });
  }
}

std::vector<std::string> deep_links_in(const std::vector<std::string>& args, std::string_view scheme) {
  std::string prefix = fmt::format("{}:", scheme);
  std::vector<std::string> links;
  for (const auto& arg : args) {
    if (arg.size() > prefix.size() && arg.starts_with(prefix)) {
      links.push_back(arg);
    }
  }
  return links;
}

}  // namespace zanvel::shell
