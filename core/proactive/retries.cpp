#include "core/proactive/retries.h"

#include <algorithm>
#include <cmath>

namespace zanvel::proactive {

std::optional<double> RetryBook::earliest_try(const std::string& key, std::string_view today, double now) const {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  if (found == entries_.end() || found->second.day != today) return now;
  if (found->second.tries >= kTriesPerDay) return std::nullopt;
  return std::max(now, found->second.next_try);
}

bool RetryBook::may_try(const std::string& key, std::string_view today, double now) const {
  const auto earliest = earliest_try(key, today, now);
  return earliest && *earliest <= now;
}

AfterFailure RetryBook::failed(const std::string& key, std::string_view today, double now) {
  std::lock_guard lock(mutex_);
  Entry& entry = entries_[key];
  if (entry.day != today) entry = Entry{std::string(today)};
  ++entry.tries;
  if (entry.tries >= kTriesPerDay) return {entry.tries, std::nullopt};
  const double first = static_cast<double>(kFirstRetryWait.count());
  const double wait = std::min(first * std::ldexp(1.0, entry.tries - 1), static_cast<double>(kLongestRetryWait.count()));
  entry.next_try = now + wait;
  return {entry.tries, entry.next_try};
}

void RetryBook::succeeded(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

bool RetryBook::any_given_up(std::string_view today) const {
  std::lock_guard lock(mutex_);
  return std::ranges::any_of(entries_, [&](const auto& entry) {
    return entry.second.day == today && entry.second.tries >= kTriesPerDay;
  });
}

}  // namespace zanvel::proactive
