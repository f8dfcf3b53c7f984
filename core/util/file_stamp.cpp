#include "core/util/file_stamp.h"

namespace zanvel::util {

FileStamp file_stamp(const struct stat& info) {
  return {static_cast<std::int64_t>(info.st_dev), static_cast<std::int64_t>(info.st_ino), info.st_size,
          info.st_ctim.tv_sec, info.st_ctim.tv_nsec, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

bool stamp_settled(const struct stat& info, std::chrono::milliseconds settle) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  for (const auto& at : {info.st_ctim, info.st_mtim}) {
    if (now - (std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec)) < settle) return false;
  }
  return true;
}

}  // namespace zanvel::util
