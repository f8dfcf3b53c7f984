#include "core/files/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/util/unique_fd.h"
#include "core/util/utf8.h"

namespace zanvel::files {
namespace {

LoadError system_error(int code) { return {LoadFailure::Unreadable, std::strerror(code)}; }

// Skips ASCII eight bytes at a time; the rest goes through the full check.
bool is_valid_utf8_fast(std::string_view content) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  std::size_t at = 0;
  for (; at + 8 <= content.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, content.data() + at, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  return util::is_valid_utf8(content.substr(at));
}

}  // namespace

bool looks_like_text(std::string_view content) {
  const std::string_view head = content.substr(0, kTextTestBytes);
  if (head.find('\0') != std::string_view::npos) return false;
  return is_valid_utf8_fast(content);
}

std::expected<void, LoadError> load_text_file(const std::string& path, std::string& buffer) {
  buffer.clear();
  struct stat info {};
  // Non-blocking, so that a named pipe or device never stalls the tool.
  util::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return std::unexpected(system_error(errno));
  if (fstat(fd.get(), &info) != 0) return std::unexpected(system_error(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(system_error(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(LoadError{LoadFailure::NotText, {}});
  if (static_cast<std::size_t>(info.st_size) > kMaxReadBytes) {
    return std::unexpected(LoadError{LoadFailure::TooLarge, {}});
  }
  buffer.resize(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  while (true) {
    if (filled == buffer.size()) {
      // The file may have grown since fstat; read on, within the limit.
      if (buffer.size() > kMaxReadBytes)
        return std::unexpected(LoadError{LoadFailure::TooLarge, {}});
      buffer.resize(buffer.size() + 4096);
    }
    const ssize_t got = read(fd.get(), buffer.data() + filled, buffer.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error(errno));
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  buffer.resize(filled);
  if (filled > kMaxReadBytes) return std::unexpected(LoadError{LoadFailure::TooLarge, {}});
  if (!looks_like_text(buffer)) return std::unexpected(LoadError{LoadFailure::NotText, {}});
  return {};
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace zanvel::files
