// How the scheduler backs off a proactive message whose model request gave nothing: each failure
// of one message doubles the wait before its next try (2 minutes first, an hour at most), and
// after seven failures on one local date the message waits for the next date. Held in memory by
// the store, keyed by message. Safe from any thread.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zanvel::proactive {

inline constexpr std::chrono::seconds kFirstRetryWait{120};
inline constexpr std::chrono::seconds kLongestRetryWait{3600};
inline constexpr int kTriesPerDay = 7;

// What follows a failed try: the next try's instant, or none when the message waits for the next
// local date.
struct AfterFailure {
  int tries = 0;
  std::optional<double> next_try;
};

class RetryBook {
 public:
  // The earliest instant from `now` on at which `key` may be asked for on local date `today`:
  // `now` when nothing holds it back, none when it was given up for `today`.
  std::optional<double> earliest_try(const std::string& key, std::string_view today, double now) const;
  bool may_try(const std::string& key, std::string_view today, double now) const;

  AfterFailure failed(const std::string& key, std::string_view today, double now);
  void succeeded(const std::string& key);
  // Whether some message was given up for `today`.
  bool any_given_up(std::string_view today) const;

 private:
  struct Entry {
    std::string day;
    int tries = 0;
    double next_try = 0;
  };

  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace zanvel::proactive
