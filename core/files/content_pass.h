// The content pass of search_files: reads the candidate files in walk order and keeps the lines
// that hold the query, at most kMaxMatchesPerFile a file and kMaxTextMatches in all. Files are
// read and searched on a small pool of threads owned by the call (none outlives it) while the
// calling thread keeps results in walk order, so the kept lines, the caps and the deadline cut
// are those of reading one file after another. Blocking; call it from a blocking worker thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace zanvel::files {

struct Candidate {
  std::string full_path;
  std::size_t relative_from;  // where the path below the searched folder starts in full_path

  std::string_view relative_path() const {
    return std::string_view(full_path).substr(relative_from);
  }
};

struct ContentPassSettings {
  using Clock = std::chrono::steady_clock;

  // Read before each file, on the calling thread only; the pass stops once it reaches deadline.
  std::function<Clock::time_point()> now;
  Clock::time_point deadline;
  std::stop_token cancel;
  // 1 reads every file on the calling thread.
  std::size_t threads = 1;
};

struct ContentPassResult {
  nlohmann::json matches = nlohmann::json::array();
  std::size_t files_done = 0;  // candidates taken, in walk order, before the pass stopped
};

// `lowered_query` is the query's full lower case, not empty and without a line feed.
ContentPassResult run_content_pass(const std::vector<Candidate>& candidates,
                                   const std::string& lowered_query,
                                   const ContentPassSettings& settings);

// The pool size for this machine: one thread a core, at most eight.
std::size_t default_content_threads();

}  // namespace zanvel::files
