// The threads of one content pass. Candidates arrive in batches of kFilesPerBatch, in walk order,
// while the walk goes on; workers claim the batches in that order and leave their matches for
// the calling thread, which takes them file by file in the same order. Workers pause while the
// matches nobody took yet reach kMaxHeldMatches, and all of them stop and are joined when the
// pool is dropped. add_batch, close and take come from one thread, the pool's owner.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/files/content_pass.h"
#include "core/files/file_matches.h"
#include "core/files/line_match.h"

namespace zanvel::files {

// Large enough that handing batches over and waking workers costs the walk little.
inline constexpr std::size_t kFilesPerBatch = 64;
inline constexpr std::size_t kMaxHeldMatches = 1000;

class SearchPool {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts up to `threads` workers; fewer when the system has no more to give.
  SearchPool(const LineMatcher& matcher, std::stop_token cancel, std::size_t threads);
  SearchPool(const SearchPool&) = delete;
  SearchPool& operator=(const SearchPool&) = delete;
  ~SearchPool();

  bool started() const { return !workers_.empty(); }

  // Every batch but the last holds kFilesPerBatch candidates.
  void add_batch(std::vector<Candidate> batch);
  // No more batches come.
  void close();

  // The matches of candidate `index`, the one after the last taken; none when `wait` ran out
  // or the search was cancelled first. A worker's exception comes out here.
  FileMatches take(std::size_t index, Clock::duration wait);

 private:
  struct Results {
    bool ready = false;
    std::vector<FileMatches> files;
    std::exception_ptr failure;
  };

  bool take_batch(std::size_t batch, Clock::duration wait);
  const std::vector<Candidate>* claim(const std::stop_token& stop, std::size_t& batch);
  void work(const std::stop_token& stop);

  const LineMatcher& matcher_;
  std::stop_token cancel_;
  std::mutex mutex_;
  std::condition_variable_any ready_cv_;  // the batch the owner waits for is done
  std::condition_variable_any claim_cv_;  // a batch came or was taken, or the adding ended
  std::deque<std::vector<Candidate>> batches_;
  std::deque<Results> results_;  // one a batch
  bool closed_ = false;
  std::size_t claimed_ = 0;            // batches
  std::size_t taken_ = 0;              // batches
  std::size_t held_ = 0;               // match texts done and not taken
  std::vector<FileMatches> current_;   // the owner's batch
  std::vector<std::jthread> workers_;  // last: stopped and joined before the rest goes
};

}  // namespace zanvel::files
