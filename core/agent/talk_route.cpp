#include "core/agent/talk_route.h"

#include <algorithm>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/post.hpp>
#include <fmt/format.h>

#include "core/log/log.h"

namespace zanvel::agent {
namespace {

// Reads the focused field on the pool, one read at a time, and keeps whether the last read that
// no focus move overtook found a field.
class FieldQuery : public std::enable_shared_from_this<FieldQuery> {
 public:
  FieldQuery(std::shared_ptr<desktop::FieldPort> field, std::chrono::milliseconds limit,
             std::chrono::milliseconds settle_limit, boost::asio::thread_pool& pool)
      : field_(std::move(field)), limit_(limit), settle_limit_(std::max(limit, settle_limit)), pool_(pool) {}

  // Once, after construction: from then on every focus move starts a read.
  void watch_focus() {
    if (!field_) return;
    const bool watched = field_->watch_focus([weak = weak_from_this()] {
      if (auto self = weak.lock()) self->focus_moved();
    });
    const std::lock_guard lock(mutex_);
    watched_ = watched;
  }

  bool field_focused() {
    if (!field_) return false;
    const auto start = std::chrono::steady_clock::now();
    Read read = start_or_join();
    if (read.wait_until(start + limit_) == std::future_status::ready && !overtaken(read.get())) {
      return settled(read, start);
    }
    // Only a field stands: a window that gets the focus back may mark its field focused without
    // a focus event, so "no field" is waited out.
    if (field_standing()) return true;
    // A read that a focus move overtook saw the focus before it moved: the next one is awaited.
    for (;;) {
      if (read.wait_until(start + settle_limit_) != std::future_status::ready) return false;
      if (!overtaken(read.get())) break;
      read = start_or_join();
    }
    return settled(read, start);
  }

 private:
  void focus_moved() {
    {
      const std::lock_guard lock(mutex_);
      ++moves_;
    }
    (void)start_or_join();
  }

  struct Answer {
    bool field = false;
    std::uint64_t moves_at_start = 0;
    bool field_stood = false;  // a field stood when the read began
  };
  using Read = std::shared_future<Answer>;

  // "No field" with no focus move since a field was found is the focus on its way, as often
  // right after a window gets it back: the press reads once more.
  bool settled(const Read& read, std::chrono::steady_clock::time_point start) {
    const Answer& answer = read.get();
    if (answer.field || !answer.field_stood) return answer.field;
    const Read again = start_or_join();
    return again.wait_until(start + settle_limit_) == std::future_status::ready && again.get().field;
  }

  bool overtaken(const Answer& answer) {
    const std::lock_guard lock(mutex_);
    return answer.moves_at_start != moves_;
  }

  bool field_standing() {
    const std::lock_guard lock(mutex_);
    return watched_ && known_field_ && known_moves_ == moves_;
  }

  Read start_or_join() {
    const std::lock_guard lock(mutex_);
    if (running_) return *running_;
    return start_locked();
  }

  Read start_locked() {
    auto answer = std::make_shared<std::promise<Answer>>();
    running_ = answer->get_future().share();
    const bool stood = watched_ && known_field_ && known_moves_ == moves_;
    boost::asio::post(pool_, [self = shared_from_this(), answer, moves = moves_, stood] {
      const auto read = self->field_->read_focused_field();
      const bool focused = read && read->has_value();
      // The follow-up read, if any, is running before a waiter wakes.
      self->finished(moves, read.has_value(), focused);
      answer->set_value(Answer{focused, moves, stood});
    });
    return *running_;
  }

  // A read overtaken by a focus move is followed by another, so that the last move is read.
  void finished(std::uint64_t moves_at_start, bool answered, bool focused) {
    const std::lock_guard lock(mutex_);
    running_.reset();
    if (moves_at_start != moves_) {
      if (watched_) (void)start_locked();
      return;
    }
    if (answered) {
      known_field_ = focused;
      known_moves_ = moves_at_start;
    }
  }

  const std::shared_ptr<desktop::FieldPort> field_;
  const std::chrono::milliseconds limit_;
  const std::chrono::milliseconds settle_limit_;
  boost::asio::thread_pool& pool_;
  std::mutex mutex_;
  bool watched_ = false;
  std::uint64_t moves_ = 0;
  std::optional<Read> running_;
  bool known_field_ = false;
  std::uint64_t known_moves_ = 0;
};

}  // namespace

TalkRouteFunction make_talk_route(TalkRouteSources sources, boost::asio::thread_pool& pool) {
  auto query = std::make_shared<FieldQuery>(sources.field, sources.field_limit, sources.settle_limit, pool);
  query->watch_focus();
  return [editing = std::move(sources.editing), in_conversation = std::move(sources.in_conversation),
          query = std::move(query)] {
    TalkRoute route = TalkRoute::Voice;
    if (editing && editing()) {
      route = TalkRoute::Editor;
    } else if (in_conversation && in_conversation()) {
      route = TalkRoute::Conversation;
    } else if (query->field_focused()) {
      route = TalkRoute::Field;
    }
    log::write_line(fmt::format("talk: press routed to {}", route_name(route)));
    return route;
  };
}

}  // namespace zanvel::agent
