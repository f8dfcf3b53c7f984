#include "app/issue_confirm/issue_cards.h"

#include "core/log/log.h"
#include "core/runtime/timer.h"

namespace zanvel::issue_confirm {

namespace asio = boost::asio;

std::shared_ptr<IssueCards> IssueCards::create(std::shared_ptr<CardSurface> surface) {
  return std::shared_ptr<IssueCards>(new IssueCards(std::move(surface)));
}

asio::awaitable<bool> IssueCards::confirm(issue::IssueDraft draft) {
  auto channel = runtime::oneshot<bool>();
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    if (waiting_) {
      log::write_line("issue: a confirmation card is open already; the new report is declined");
      co_return false;
    }
    id = next_id_++;
    waiting_ = Waiting{ShownCard{id, std::move(draft)}, std::move(channel.first)};
  }
  std::weak_ptr<IssueCards> weak = weak_from_this();
  surface_->show(id, [weak, id] {
    if (auto self = weak.lock()) self->answer(id, false);
  });
  auto answered = co_await runtime::timeout(kAnswerLimit, channel.second.receive());
  {
    std::lock_guard lock(mutex_);
    waiting_.reset();
  }
  surface_->hide(id);
  co_return answered && *answered && **answered;
}

issue::Confirmer IssueCards::confirmer() {
  return [weak = weak_from_this()](issue::IssueDraft draft) -> asio::awaitable<bool> {
    auto self = weak.lock();
    if (!self) co_return false;
    co_return co_await self->confirm(std::move(draft));
  };
}

std::optional<ShownCard> IssueCards::current() const {
  std::lock_guard lock(mutex_);
  if (!waiting_) return std::nullopt;
  return waiting_->card;
}

void IssueCards::answer(std::uint64_t id, bool open) {
  std::optional<runtime::OneshotSender<bool>> reply;
  {
    std::lock_guard lock(mutex_);
    if (!waiting_ || waiting_->card.id != id || !waiting_->reply) return;
    reply = std::move(waiting_->reply);
    waiting_->reply.reset();
  }
  reply->send(open);
}

}  // namespace zanvel::issue_confirm
