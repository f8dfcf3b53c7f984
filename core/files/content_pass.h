// The content pass of search_files: reads the candidate files in walk order and keeps the lines
// that hold the query, at most kMaxMatchesPerFile a file and kMaxTextMatches in all. With more
// than one thread, files are read on a small pool owned by the pass (none outlives it) from the
// moment the walk hands them over, while the calling thread keeps the results in walk order, so
// the kept lines, the caps and the deadline cut are those of reading one file after another.
// One thread owns a pass: it adds the candidates, then finishes it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/line_match.h"

namespace zanvel::files {

class SearchPool;

struct Candidate {
  std::string full_path;
  std::size_t relative_from;  // where the path below the searched folder starts in full_path

  std::string_view relative_path() const {
    return std::string_view(full_path).substr(relative_from);
  }
};

struct ContentPassResult {
  nlohmann::json matches = nlohmann::json::array();
  std::size_t files_done = 0;  // candidates taken, in walk order, before the pass stopped
};

class ContentPass {
 public:
  using Clock = std::chrono::steady_clock;

  // `lowered_query` is the query's full lower case, not empty and without a line feed. With
  // `threads` 1, every file is read on the calling thread in finish.
  ContentPass(std::string lowered_query, std::size_t threads, std::stop_token cancel);
  ContentPass(const ContentPass&) = delete;
  ContentPass& operator=(const ContentPass&) = delete;
  ~ContentPass();

  // The next candidate in walk order.
  void add(Candidate candidate);

  // Takes the files in walk order, reading `now` (on this thread only) before each one, until
  // the deadline, the cap, a stop request or the last candidate.
  ContentPassResult finish(const std::function<Clock::time_point()>& now,
                           Clock::time_point deadline);

 private:
  LineMatcher matcher_;
  std::stop_token cancel_;
  std::unique_ptr<SearchPool> pool_;  // none: files are read in finish, on the calling thread
  std::vector<Candidate> pending_;    // not yet handed to the pool; without one, all of them
  std::size_t count_ = 0;
};

// The pool size for this machine: one thread a core, at most eight.
std::size_t default_content_threads();

}  // namespace zanvel::files
