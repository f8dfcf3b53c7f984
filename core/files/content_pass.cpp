#include "core/files/content_pass.h"

#include <algorithm>
#include <thread>

#include "core/files/file_matches.h"
#include "core/files/file_search.h"
#include "core/files/search_pool.h"

namespace zanvel::files {
namespace {

using Clock = ContentPass::Clock;

constexpr std::size_t kMaxContentThreads = 8;

// Searches each file on the calling thread when it is asked for.
class InlineSearch {
 public:
  InlineSearch(const std::vector<Candidate>& candidates, const LineMatcher& matcher,
               std::stop_token cancel)
      : candidates_(candidates), matcher_(matcher), cancel_(std::move(cancel)) {}

  FileMatches take(std::size_t index, Clock::duration /*wait*/) {
    const Candidate& candidate = candidates_[index];
    return search_file(candidate.full_path, candidate.relative_path(), matcher_, buffer_, cancel_);
  }

 private:
  const std::vector<Candidate>& candidates_;
  const LineMatcher& matcher_;
  std::stop_token cancel_;
  std::string buffer_;
};

// The walk-order loop both ways share: the clock is read and the deadline tested before each
// file, and each file's matches are kept while the total stays within the cap.
template <typename Search>
ContentPassResult keep_in_walk_order(Search& search, std::size_t count,
                                     const std::function<Clock::time_point()>& now,
                                     Clock::time_point deadline, const std::stop_token& cancel) {
  ContentPassResult result;
  std::size_t& next = result.files_done;
  for (; next < count && result.matches.size() < kMaxTextMatches; ++next) {
    const Clock::time_point before = now();
    if (before >= deadline || cancel.stop_requested()) break;
    FileMatches matches = search.take(next, deadline - before);
    if (!matches) break;
    for (std::string& text : *matches) {
      if (result.matches.size() >= kMaxTextMatches) break;
      result.matches.push_back(std::move(text));
    }
  }
  return result;
}

}  // namespace

ContentPass::ContentPass(std::string lowered_query, std::size_t threads, std::stop_token cancel)
    : matcher_(std::move(lowered_query)), cancel_(std::move(cancel)) {
  if (threads > 1) {
    pool_ = std::make_unique<SearchPool>(matcher_, cancel_, threads);
    if (!pool_->started()) pool_.reset();
  }
}

ContentPass::~ContentPass() = default;

void ContentPass::add(Candidate candidate) {
  pending_.push_back(std::move(candidate));
  ++count_;
  if (pool_ && pending_.size() == kFilesPerBatch) {
    pool_->add_batch(std::move(pending_));
    pending_.clear();
  }
}

ContentPassResult ContentPass::finish(const std::function<Clock::time_point()>& now,
                                      Clock::time_point deadline) {
  if (!pool_) {
    InlineSearch search(pending_, matcher_, cancel_);
    return keep_in_walk_order(search, count_, now, deadline, cancel_);
  }
  if (!pending_.empty()) pool_->add_batch(std::move(pending_));
  pending_.clear();
  pool_->close();
  ContentPassResult result = keep_in_walk_order(*pool_, count_, now, deadline, cancel_);
  pool_.reset();
  return result;
}

std::size_t default_content_threads() {
  static const std::size_t threads =
      std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxContentThreads);
  return threads;
}

}  // namespace zanvel::files
