#include "app/issue_confirm/issue_cards.h"

#include <condition_variable>
#include <future>
#include <vector>

#include <gtest/gtest.h>

#include "app/issue_confirm/commands.h"
#include "core/runtime/clock.h"
#include "core/runtime/testing.h"

namespace zanvel::issue_confirm {
namespace {

using namespace std::chrono_literals;

// Records what it is asked to show and hide; `refuse` declines every card at once, as a desktop
// without a display does.
class FakeSurface final : public CardSurface {
 public:
  bool refuse = false;

  void show(std::uint64_t id, std::function<void()> decline) override {
    {
      std::lock_guard lock(mutex_);
      shown_.push_back(id);
      declines_.push_back(decline);
    }
    changed_.notify_all();
    if (refuse) decline();
  }
  void hide(std::uint64_t id) override {
    {
      std::lock_guard lock(mutex_);
      hidden_.push_back(id);
    }
    changed_.notify_all();
  }

  // The id of the `count`th card shown, once it is.
  std::optional<std::uint64_t> wait_shown(std::size_t count) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, 10s, [&] { return shown_.size() >= count; })) return std::nullopt;
    return shown_[count - 1];
  }
  // The user closes the window of the `index`th card.
  void close_window(std::size_t index) {
    std::function<void()> decline;
    {
      std::lock_guard lock(mutex_);
      decline = declines_.at(index);
    }
    decline();
  }
  std::vector<std::uint64_t> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  std::vector<std::uint64_t> hidden() {
    std::lock_guard lock(mutex_);
    return hidden_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint64_t> shown_;
  std::vector<std::uint64_t> hidden_;
  std::vector<std::function<void()>> declines_;
};

class IssueCardsTest : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    cards_ = IssueCards::create(surface_);
  }

  std::future<bool> ask(std::string title = "Mic glitch") {
    auto confirm = cards_->confirmer();
    return std::async(std::launch::async, [this, confirm, title] {
      auto answered = runtime::testing::run_bounded(*runtime_, confirm(issue::IssueDraft{"acme/app", title, "Body of " + title}));
      EXPECT_TRUE(answered) << answered.error();
      return answered && *answered;
    });
  }

  std::shared_ptr<FakeSurface> surface_ = std::make_shared<FakeSurface>();
  std::shared_ptr<IssueCards> cards_;
};

TEST_F(IssueCardsTest, TheCardShowsTheDraftAndTheAnswerDecides) {
  for (const bool open : {true, false}) {
    auto answer = ask();
    const auto id = surface_->wait_shown(open ? 1 : 2);
    ASSERT_TRUE(id);
    const auto current = cards_->current();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->id, *id);
    EXPECT_EQ(current->draft.repository, "acme/app");
    EXPECT_EQ(current->draft.body, "Body of Mic glitch");
    cards_->answer(*id, open);
    EXPECT_EQ(answer.get(), open);
    EXPECT_FALSE(cards_->current()) << "an answered card is gone";
    EXPECT_EQ(surface_->hidden().back(), *id);
  }
}

TEST_F(IssueCardsTest, OnlyTheFirstAnswerToTheShownCardCounts) {
  auto answer = ask();
  const auto id = surface_->wait_shown(1);
  ASSERT_TRUE(id);
  cards_->answer(*id + 1, true);
  EXPECT_TRUE(cards_->current()) << "an answer to another card leaves this one waiting";
  cards_->answer(*id, false);
  cards_->answer(*id, true);
  EXPECT_FALSE(answer.get());
}

TEST_F(IssueCardsTest, ClosingTheCardOrACardThatCannotShowDeclines) {
  auto closed = ask();
  ASSERT_TRUE(surface_->wait_shown(1));
  surface_->close_window(0);
  EXPECT_FALSE(closed.get());

  surface_->refuse = true;
  EXPECT_FALSE(ask().get());
  EXPECT_EQ(surface_->shown().size(), 2U);
}

TEST_F(IssueCardsTest, AReportWhileACardIsOpenIsDeclinedAndTheOpenCardStays) {
  auto first = ask("First");
  const auto id = surface_->wait_shown(1);
  ASSERT_TRUE(id);
  EXPECT_FALSE(ask("Second").get());
  EXPECT_EQ(surface_->shown().size(), 1U) << "the second report showed no card";
  EXPECT_EQ(cards_->current()->draft.title, "First");
  cards_->answer(*id, true);
  EXPECT_TRUE(first.get());

  auto third = ask("Third");
  const auto next = surface_->wait_shown(2);
  ASSERT_TRUE(next);
  EXPECT_NE(*next, *id);
  cards_->answer(*next, true);
  EXPECT_TRUE(third.get()) << "a card may open once the last one is answered";
}

TEST_F(IssueCardsTest, ACardUnansweredFor120SecondsIsDeclined) {
  runtime::clock::pause();
  struct Resume {
    ~Resume() { runtime::clock::resume(); }
  } resume_after;
  auto answer = ask();
  const auto id = surface_->wait_shown(1);
  ASSERT_TRUE(id);
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  runtime::clock::advance(kAnswerLimit - 1s);
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  EXPECT_TRUE(cards_->current()) << "still waiting at 119 s";
  runtime::clock::advance(1s);
  EXPECT_FALSE(answer.get());
  EXPECT_EQ(surface_->hidden(), std::vector<std::uint64_t>{*id});
}

TEST_F(IssueCardsTest, GoneCardsDeclineEveryReport) {
  auto confirm = cards_->confirmer();
  cards_.reset();
  auto answered = runtime::testing::run_bounded(*runtime_, confirm(issue::IssueDraft{"acme/app", "T", "B"}));
  ASSERT_TRUE(answered);
  EXPECT_FALSE(*answered);
  EXPECT_TRUE(surface_->shown().empty());
}

TEST_F(IssueCardsTest, ThePageReadsOnlyTheCardItShows) {
  auto answer = ask();
  const auto id = surface_->wait_shown(1);
  ASSERT_TRUE(id);
  const auto shown = card_json(*cards_, std::to_string(*id));
  ASSERT_TRUE(shown);
  EXPECT_EQ(*shown, (nlohmann::ordered_json{{"repository", "acme/app"}, {"title", "Mic glitch"}, {"body", "Body of Mic glitch"}}));
  for (const std::string other : {std::to_string(*id + 1), std::string(""), std::to_string(*id) + "x", std::string("-1")}) {
    EXPECT_EQ(*card_json(*cards_, other), nullptr) << other;
  }
  cards_->answer(*id, false);
  EXPECT_FALSE(answer.get());
  EXPECT_EQ(*card_json(*cards_, std::to_string(*id)), nullptr);
}

}  // namespace
}  // namespace zanvel::issue_confirm
