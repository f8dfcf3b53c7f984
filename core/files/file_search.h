// search_files: finds entries by name and lines by content under a folder of the home folder,
// case-insensitively and read-only, within one deadline and a cap on walked entries for the
// whole search. A blocking function without shared state; run it on a blocking worker thread.
// File contents are searched on a few threads of the call's own, which end before it returns.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string_view>

#include "core/files/content_pass.h"
#include "core/files/home_guard.h"

namespace zanvel::files {

inline constexpr std::size_t kMaxNameMatches = 50;
inline constexpr std::size_t kMaxTextMatches = 100;
inline constexpr std::size_t kMaxMatchesPerFile = 5;
inline constexpr std::size_t kMaxMatchChars = 300;

struct SearchLimits {
  using Clock = std::chrono::steady_clock;

  // Content budget from the end of the name pass, with and without name matches.
  Clock::duration budget_with_names = std::chrono::seconds(3);
  Clock::duration budget_without_names = std::chrono::seconds(15);
  // The name pass stops here, counted from the start.
  Clock::duration name_pass_limit = std::chrono::seconds(10);
  // Nothing of the search runs past this, counted from the start.
  Clock::duration whole_search_limit = std::chrono::seconds(18);
  // Entries the name pass may visit; the rest of the tree is neither matched nor searched.
  std::size_t max_walked_entries = 250'000;
  // Read on the calling thread only.
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  // A stop request ends the search as its deadline would.
  std::stop_token cancel;
  // Threads that read file contents; 1 reads them one after another on the calling thread.
  std::size_t content_threads = default_content_threads();
};

// How long each pass of one search took, for measurements.
struct SearchTimings {
  SearchLimits::Clock::duration name_pass{};
  SearchLimits::Clock::duration content_pass{};
};

// Under the user's home folder; a stop request on `cancel` ends it as its deadline would.
nlohmann::json search_files(std::string_view path, std::string_view query, std::stop_token cancel = {});
nlohmann::json search_files_in(const HomeGuard& guard, std::string_view path,
                               std::string_view query, const SearchLimits& limits = {},
                               SearchTimings* timings = nullptr);

}  // namespace zanvel::files
