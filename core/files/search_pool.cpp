#include "core/files/search_pool.h"

#include <system_error>

namespace zanvel::files {
namespace {

std::size_t count_texts(const std::vector<FileMatches>& files) {
  std::size_t count = 0;
  for (const FileMatches& file : files) count += file ? file->size() : 0;
  return count;
}

}  // namespace

SearchPool::SearchPool(const LineMatcher& matcher, std::stop_token cancel, std::size_t threads)
    : matcher_(matcher), cancel_(std::move(cancel)) {
  workers_.reserve(threads);
  try {
    for (std::size_t i = 0; i < threads; ++i) {
      workers_.emplace_back([this](std::stop_token stop) { work(stop); });
    }
  } catch (const std::system_error&) {
    // Out of threads: the ones that started do the work.
  }
}

SearchPool::~SearchPool() {
  for (auto& worker : workers_) worker.request_stop();
}

void SearchPool::add_batch(std::vector<Candidate> batch) {
  {
    std::lock_guard lock(mutex_);
    batches_.push_back(std::move(batch));
    results_.emplace_back();
  }
  claim_cv_.notify_one();
}

void SearchPool::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  claim_cv_.notify_all();
}

FileMatches SearchPool::take(std::size_t index, Clock::duration wait) {
  if (index % kFilesPerBatch == 0 && !take_batch(index / kFilesPerBatch, wait)) {
    return std::nullopt;
  }
  return std::move(current_[index % kFilesPerBatch]);
}

bool SearchPool::take_batch(std::size_t batch, Clock::duration wait) {
  std::unique_lock lock(mutex_);
  Results& results = results_[batch];
  if (!ready_cv_.wait_until(lock, cancel_, Clock::now() + wait, [&] { return results.ready; })) {
    return false;
  }
  if (results.failure) std::rethrow_exception(results.failure);
  held_ -= count_texts(results.files);
  current_ = std::move(results.files);
  results = Results{};
  taken_ = batch + 1;
  lock.unlock();
  claim_cv_.notify_all();
  return true;
}

// The next batch to search, or none when the adding ended and all are claimed, or the pool is
// stopping.
const std::vector<Candidate>* SearchPool::claim(const std::stop_token& stop, std::size_t& batch) {
  std::unique_lock lock(mutex_);
  const bool can_go_on = claim_cv_.wait(lock, stop, [&] {
    const bool waiting = claimed_ < batches_.size();
    return (waiting && held_ < kMaxHeldMatches) || (closed_ && !waiting);
  });
  if (!can_go_on || stop.stop_requested() || claimed_ >= batches_.size()) return nullptr;
  batch = claimed_++;
  return &batches_[batch];
}

void SearchPool::work(const std::stop_token& stop) {
  std::string buffer;
  std::size_t batch = 0;
  while (const std::vector<Candidate>* candidates = claim(stop, batch)) {
    Results done;
    try {
      for (const Candidate& candidate : *candidates) {
        if (stop.stop_requested()) return;
        done.files.push_back(
            search_file(candidate.full_path, candidate.relative_path(), matcher_, buffer, stop));
      }
    } catch (...) {
      done.failure = std::current_exception();
    }
    if (stop.stop_requested()) return;
    done.ready = true;
    bool awaited = false;
    {
      std::lock_guard lock(mutex_);
      held_ += count_texts(done.files);
      results_[batch] = std::move(done);
      awaited = batch == taken_;
    }
    if (awaited) ready_cv_.notify_one();
  }
}

}  // namespace zanvel::files
