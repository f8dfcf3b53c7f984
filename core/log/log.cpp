#include "core/log/log.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/home/home.h"

namespace zanvel::log {
namespace {

constexpr mode_t kLogFileMode = 0600;

// Created once per process, never replaced; the file is closed only when the process ends.
struct LogState {
  std::filesystem::path path;
  std::optional<int> fd;
};

std::once_flag state_once;
LogState* state = nullptr;  // set inside state_once, read-only afterwards
std::mutex write_mutex;     // one lock for both sinks, so lines keep one order everywhere

void install(std::pair<std::filesystem::path, std::optional<int>> opened) {
  state = new LogState{std::move(opened.first), opened.second};
}

void install_default() {
  auto home = home::resolve_dir();
  if (home) {
    install(open_file(*home));
  } else {
    install({std::filesystem::path(), std::nullopt});
  }
}

// Writes the whole line, carrying on after short writes; errors are dropped.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

std::pair<std::filesystem::path, std::optional<int>> open_file(const std::filesystem::path& home) {
  auto path = home / "zanvel.log";
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kLogFileMode);
  if (fd < 0) return {std::move(path), std::nullopt};
  // A log kept from an older run may be wider; it holds the user's activity, so narrow it.
  ::fchmod(fd, kLogFileMode);
  return {std::move(path), fd};
}

void init(const std::filesystem::path& home) {
  auto opened = open_file(home);
  const std::optional<int> fd = opened.second;
  bool installed = false;
  std::call_once(state_once, [&] {
    install(std::move(opened));
    installed = true;
  });
  if (!installed && fd) ::close(*fd);
}

std::string format_time_of_day(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto since_epoch = floor<milliseconds>(when.time_since_epoch());
  const auto seconds_part = floor<seconds>(since_epoch);
  const auto millis = (since_epoch - seconds_part).count();
  const std::time_t whole = static_cast<std::time_t>(seconds_part.count());
  std::tm local{};
  ::localtime_r(&whole, &local);
  return fmt::format("{:02}:{:02}:{:02}.{:03}", local.tm_hour, local.tm_min, local.tm_sec, millis);
}

std::string format_line(std::chrono::system_clock::time_point when, std::string_view text) {
  std::string line = format_time_of_day(when);
  line.reserve(line.size() + 1 + text.size() + 1);
  line += ' ';
  // One event, one line: a line break or another control character inside the text is written
  // as its escape. Backslashes stay as they are, so text that the caller escaped reads the same.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') line += "\\n";
    else if (c == '\r') line += "\\r";
    else if (c == '\t') line += '\t';
    else if (byte < 0x20 || byte == 0x7f) line += fmt::format("\\x{:02x}", byte);
    else line += c;
  }
  line += '\n';
  return line;
}

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (byte < 0x20 || byte == 0x7f) out += fmt::format("\\x{:02x}", byte);
    else out += c;
  }
  return out;
}

void write_line(std::string_view text) {
  const std::string line = format_line(std::chrono::system_clock::now(), text);
  std::call_once(state_once, install_default);
  std::lock_guard lock(write_mutex);
  write_all(STDERR_FILENO, line);
  if (state->fd) write_all(*state->fd, line);
}

}  // namespace zanvel::log
