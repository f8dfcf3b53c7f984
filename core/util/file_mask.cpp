#include "core/util/file_mask.h"

#include <sys/stat.h>

#include <atomic>

namespace zanvel::util {
namespace {

constexpr int kUnset = -1;
std::atomic<int> saved_mask{kUnset};

}  // namespace

void owner_only_file_mask() {
  const mode_t started_with = ::umask(077);
  int expected = kUnset;
  saved_mask.compare_exchange_strong(expected, static_cast<int>(started_with));
}

std::optional<mode_t> user_file_mask() {
  const int mask = saved_mask.load();
  if (mask == kUnset) return std::nullopt;
  return static_cast<mode_t>(mask);
}

void restore_user_file_mask() {
  if (auto mask = user_file_mask()) ::umask(*mask);
}

}  // namespace zanvel::util
