// The results of the last few keys a pure computation was asked for, for work that costs more
// than comparing its key text. Not shared between threads: keep one per thread.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zanvel::util {

template <class Result, std::size_t Capacity>
class RecentResults {
 public:
  // The kept result for `key`, else compute(key), kept in place of the oldest. The reference
  // holds until the next call.
  template <class Compute>
  const Result& get(std::string_view key, Compute&& compute) {
    for (const Entry& entry : entries_) {
      if (entry.used && entry.key == key) return entry.result;
    }
    Entry& entry = entries_[next_];
    next_ = (next_ + 1) % Capacity;
    entry.used = false;
    entry.result = compute(key);
    entry.key.assign(key);
    entry.used = true;
    return entry.result;
  }

 private:
  struct Entry {
    bool used = false;
    std::string key;
    Result result{};
  };
  std::array<Entry, Capacity> entries_{};
  std::size_t next_ = 0;
};

}  // namespace zanvel::util
