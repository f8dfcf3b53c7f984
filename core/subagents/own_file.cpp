#include "core/subagents/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace zanvel::subagents {

// Opens a regular file of ours without waiting on a FIFO; -1 otherwise.
util::UniqueFd open_own_regular_file(const std::string& path, off_t& size) {
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) {
    return fd;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
    return util::UniqueFd();
  }
  size = info.st_size;
  return fd;
}

// Reads straight into a buffer sized from the file, in as few calls as the kernel allows;
// bytes appended meanwhile are read too.
std::optional<std::string> read_from(int fd, off_t offset) {
  struct stat info {};
  if (offset < 0 || ::fstat(fd, &info) != 0) {
    return std::nullopt;
  }
  constexpr std::size_t kSlack = 65536;
  const std::size_t expected = info.st_size > offset ? static_cast<std::size_t>(info.st_size - offset) : 0;
  std::string bytes(expected + kSlack, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      bytes.resize(bytes.size() * 2);
    }
    ssize_t got = ::pread(fd, bytes.data() + filled, bytes.size() - filled, offset + static_cast<off_t>(filled));
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    if (got == 0) {
      bytes.resize(filled);
      return bytes;
    }
    filled += static_cast<std::size_t>(got);
  }
}

}  // namespace zanvel::subagents
