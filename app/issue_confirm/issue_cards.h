// The confirmation card of issue reports: one card at a time shows the repository, the title and
// the whole body of a report, and the report waits for the user's answer. "Open issue" approves;
// "Cancel", Escape, closing the card, 120 s without an answer, a card that cannot be shown and a
// report made while another card is open all decline. Safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "core/issue/report.h"
#include "core/runtime/oneshot.h"

namespace zanvel::issue_confirm {

inline constexpr std::chrono::seconds kAnswerLimit{120};

// What the card of number `id` shows.
struct ShownCard {
  std::uint64_t id = 0;
  issue::IssueDraft draft;
};

// Where cards appear. Both calls come from any thread and may only post their work.
class CardSurface {
 public:
  virtual ~CardSurface() = default;
  // Shows card `id`; `decline` (callable from any thread) is called when the card cannot be
  // shown or the user closes it.
  virtual void show(std::uint64_t id, std::function<void()> decline) = 0;
  // Takes card `id` away if it still shows.
  virtual void hide(std::uint64_t id) = 0;
};

class IssueCards : public std::enable_shared_from_this<IssueCards> {
 public:
  static std::shared_ptr<IssueCards> create(std::shared_ptr<CardSurface> surface);

  // Shows `draft` and yields whether the user approved it.
  boost::asio::awaitable<bool> confirm(issue::IssueDraft draft);
  // `confirm` of these cards, for a reporter; declines once the cards are gone.
  issue::Confirmer confirmer();

  // The card waiting for an answer, if any.
  std::optional<ShownCard> current() const;
  // The user's answer to card `id`; an answer to another card, or a second one, does nothing.
  void answer(std::uint64_t id, bool open);

 private:
  explicit IssueCards(std::shared_ptr<CardSurface> surface) : surface_(std::move(surface)) {}

  struct Waiting {
    ShownCard card;
    std::optional<runtime::OneshotSender<bool>> reply;
  };

  const std::shared_ptr<CardSurface> surface_;
  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::optional<Waiting> waiting_;
};

}  // namespace zanvel::issue_confirm
