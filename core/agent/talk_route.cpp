#include "core/agent/talk_route.h"

#include <atomic>
#include <future>
#include <utility>

#include <boost/asio/post.hpp>
#include <fmt/format.h>

#include "core/log/log.h"

namespace zanvel::agent {
namespace {

// Asks the field port on the pool. A query still running from an earlier press is not joined
// by a second one: while it hangs every press is Voice.
class FieldQuery {
 public:
  FieldQuery(std::shared_ptr<desktop::FieldPort> field, std::chrono::milliseconds limit,
             boost::asio::thread_pool& pool)
      : field_(std::move(field)), limit_(limit), pool_(pool) {}

  bool field_focused() {
    if (!field_ || busy_->exchange(true)) return false;
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> focused = answer->get_future();
    boost::asio::post(pool_, [field = field_, busy = busy_, answer] {
      const auto read = field->read_focused_field();
      busy->store(false);
      answer->set_value(read && read->has_value());
    });
    if (focused.wait_for(limit_) != std::future_status::ready) return false;
    return focused.get();
  }

 private:
  std::shared_ptr<desktop::FieldPort> field_;
  std::chrono::milliseconds limit_;
  boost::asio::thread_pool& pool_;
  std::shared_ptr<std::atomic<bool>> busy_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

TalkRouteFunction make_talk_route(TalkRouteSources sources, boost::asio::thread_pool& pool) {
  auto query = std::make_shared<FieldQuery>(sources.field, sources.field_limit, pool);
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
