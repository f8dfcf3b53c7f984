#include "core/files/content_pass.h"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "core/files/file_search.h"
#include "core/files/line_match.h"
#include "core/files/redact.h"
#include "core/files/text_file.h"
#include "core/files/unicode_text.h"
#include "core/util/utf8.h"

namespace zanvel::files {
namespace {

using Clock = ContentPassSettings::Clock;

// The finished match texts of one file; none when the search of it was stopped.
using FileMatches = std::optional<std::vector<std::string>>;

constexpr std::size_t kMaxContentThreads = 8;
constexpr std::size_t kFilesPerBatch = 16;
// Batches a worker may finish ahead of the one the calling thread waits for: bounds the memory
// held by results that are not kept yet.
constexpr std::size_t kBatchesPerThread = 16;

FileMatches search_file(const Candidate& candidate, const LineMatcher& matcher, std::string& buffer,
                        const std::stop_token& stop) {
  if (!load_text_file(candidate.full_path, buffer)) return std::vector<std::string>{};
  auto lines = matcher.find(buffer, kMaxMatchesPerFile, stop);
  if (!lines) return std::nullopt;
  std::vector<std::string> texts;
  texts.reserve(lines->size());
  const std::string relative = util::utf8_lossy(candidate.relative_path());
  for (const MatchedLine& line : *lines) {
    const std::string full = fmt::format("{}:{}:{}", relative, line.number, line.line);
    texts.push_back(redact_secrets(first_chars(full, kMaxMatchChars)));
  }
  return texts;
}

// Searches each file on the calling thread when it is asked for.
class InlineSearch {
 public:
  InlineSearch(const std::vector<Candidate>& candidates, const LineMatcher& matcher,
               std::stop_token cancel)
      : candidates_(candidates), matcher_(matcher), cancel_(std::move(cancel)) {}

  FileMatches take(std::size_t index, Clock::duration /*wait*/) {
    return search_file(candidates_[index], matcher_, buffer_, cancel_);
  }

 private:
  const std::vector<Candidate>& candidates_;
  const LineMatcher& matcher_;
  std::stop_token cancel_;
  std::string buffer_;
};

// Workers claim batches of files in walk order and leave their results in a ring of slots; the
// calling thread takes them in the same order. Batches keep locking and wake-ups to a few per
// hundred files. A worker waits while it is a whole ring ahead, and all of them stop and are
// joined when the pool is dropped.
class PoolSearch {
 public:
  PoolSearch(const std::vector<Candidate>& candidates, const LineMatcher& matcher,
             std::stop_token cancel, std::size_t threads)
      : candidates_(candidates),
        matcher_(matcher),
        cancel_(std::move(cancel)),
        slots_(threads * kBatchesPerThread) {
    workers_.reserve(threads);
    try {
      for (std::size_t i = 0; i < threads; ++i) {
        workers_.emplace_back([this](std::stop_token stop) { work(stop); });
      }
    } catch (const std::system_error&) {
      // Out of threads: the ones that started do the work.
    }
  }

  PoolSearch(const PoolSearch&) = delete;
  PoolSearch& operator=(const PoolSearch&) = delete;

  ~PoolSearch() {
    for (auto& worker : workers_) worker.request_stop();
  }

  bool started() const { return !workers_.empty(); }

  // The results of file `index`, the one after the last taken; none when `wait` ran out or
  // the search was cancelled first.
  FileMatches take(std::size_t index, Clock::duration wait) {
    if (index % kFilesPerBatch == 0 && !take_batch(index / kFilesPerBatch, wait)) {
      return std::nullopt;
    }
    return std::move(current_[index % kFilesPerBatch]);
  }

 private:
  struct Batch {
    bool ready = false;
    std::vector<FileMatches> files;
    std::exception_ptr failure;
  };

  bool take_batch(std::size_t batch, Clock::duration wait) {
    Batch& slot = slots_[batch % slots_.size()];
    std::unique_lock lock(mutex_);
    if (!taken_cv_.wait_until(lock, cancel_, Clock::now() + wait, [&] { return slot.ready; })) {
      return false;
    }
    if (slot.failure) std::rethrow_exception(slot.failure);
    current_ = std::move(slot.files);
    slot = Batch{};
    taken_ = batch + 1;
    lock.unlock();
    window_cv_.notify_all();
    return true;
  }

  // The next batch to search, or none when all are claimed or the pool is stopping.
  std::optional<std::size_t> claim(const std::stop_token& stop) {
    const std::size_t batches = (candidates_.size() + kFilesPerBatch - 1) / kFilesPerBatch;
    std::unique_lock lock(mutex_);
    const bool can_claim = window_cv_.wait(
        lock, stop, [&] { return claimed_ >= batches || claimed_ < taken_ + slots_.size(); });
    if (!can_claim || stop.stop_requested() || claimed_ >= batches) return std::nullopt;
    return claimed_++;
  }

  void work(const std::stop_token& stop) {
    std::string buffer;
    while (const std::optional<std::size_t> batch = claim(stop)) {
      Batch done;
      const std::size_t first = *batch * kFilesPerBatch;
      const std::size_t end = std::min(first + kFilesPerBatch, candidates_.size());
      try {
        for (std::size_t index = first; index < end && !stop.stop_requested(); ++index) {
          done.files.push_back(search_file(candidates_[index], matcher_, buffer, stop));
        }
      } catch (...) {
        done.failure = std::current_exception();
      }
      if (stop.stop_requested()) return;
      done.ready = true;
      bool awaited = false;
      {
        std::lock_guard lock(mutex_);
        slots_[*batch % slots_.size()] = std::move(done);
        awaited = *batch == taken_;
      }
      if (awaited) taken_cv_.notify_one();
    }
  }

  const std::vector<Candidate>& candidates_;
  const LineMatcher& matcher_;
  std::stop_token cancel_;
  std::mutex mutex_;
  std::condition_variable_any taken_cv_;   // the batch the calling thread waits for is ready
  std::condition_variable_any window_cv_;  // a batch was taken, so workers may claim further
  std::vector<Batch> slots_;
  std::size_t claimed_ = 0;            // batches
  std::size_t taken_ = 0;              // batches
  std::vector<FileMatches> current_;   // the calling thread's batch
  std::vector<std::jthread> workers_;  // last: stopped and joined before the rest goes
};

// The walk-order loop both ways share: the clock is read and the deadline tested before each
// file, and each file's matches are kept while the total stays within the cap.
template <typename Search>
ContentPassResult keep_in_walk_order(Search& search, std::size_t count,
                                     const ContentPassSettings& settings) {
  ContentPassResult result;
  std::size_t& next = result.files_done;
  for (; next < count && result.matches.size() < kMaxTextMatches; ++next) {
    const Clock::time_point now = settings.now();
    if (now >= settings.deadline || settings.cancel.stop_requested()) break;
    FileMatches matches = search.take(next, settings.deadline - now);
    if (!matches) break;
    for (std::string& text : *matches) {
      if (result.matches.size() >= kMaxTextMatches) break;
      result.matches.push_back(std::move(text));
    }
  }
  return result;
}

}  // namespace

std::size_t default_content_threads() {
  static const std::size_t threads =
      std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxContentThreads);
  return threads;
}

ContentPassResult run_content_pass(const std::vector<Candidate>& candidates,
                                   const std::string& lowered_query,
                                   const ContentPassSettings& settings) {
  const LineMatcher matcher(lowered_query);
  const std::size_t threads = std::min(settings.threads, candidates.size());
  if (threads > 1) {
    PoolSearch pool(candidates, matcher, settings.cancel, threads);
    if (pool.started()) return keep_in_walk_order(pool, candidates.size(), settings);
  }
  InlineSearch search(candidates, matcher, settings.cancel);
  return keep_in_walk_order(search, candidates.size(), settings);
}

}  // namespace zanvel::files
