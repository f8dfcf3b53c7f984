#include "core/subagents/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>

#include "core/util/read_file.h"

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

// Read into a buffer of the size left past `offset`, at once: a long transcript in growing
// pieces would be copied over and over.
std::optional<std::string> read_from(int fd, off_t offset) {
  struct stat info {};
  if (::lseek(fd, offset, SEEK_SET) < 0 || ::fstat(fd, &info) != 0) {
    return std::nullopt;
  }
  const std::size_t expected = info.st_size > offset ? static_cast<std::size_t>(info.st_size - offset) : 0;
  auto bytes = util::read_to_end(fd, expected);
  if (!bytes) {
    return std::nullopt;
  }
  return std::move(*bytes);
}

}  // namespace zanvel::subagents
