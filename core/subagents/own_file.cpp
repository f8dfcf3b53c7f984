#include "core/subagents/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

std::optional<std::string> read_from(int fd, off_t offset) {
  if (::lseek(fd, offset, SEEK_SET) < 0) {
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    if (got == 0) {
      return bytes;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace zanvel::subagents
