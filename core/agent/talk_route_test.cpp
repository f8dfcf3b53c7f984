#include "core/agent/talk_route.h"

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include "core/desktop/memory_ports.h"

namespace zanvel::agent {
namespace {

// Answers only once released; counts how often it was asked.
class StuckField final : public desktop::FieldPort {
 public:
  desktop::PortResult<std::optional<desktop::FocusedField>> read_focused_field() override {
    std::unique_lock lock(mutex_);
    ++asked_;
    released_.wait(lock, [this] { return open_; });
    return desktop::FocusedField{"Notes", "", false};
  }
  void release() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    released_.notify_all();
  }
  int asked() {
    const std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
  int asked_ = 0;
};

TEST(TalkRoute, EditorBeforeConversationBeforeField) {
  boost::asio::thread_pool pool(1);
  auto field = std::make_shared<desktop::MemoryField>();
  const auto yes = [] { return true; };
  const auto no = [] { return false; };
  struct Case {
    std::function<bool()> editing;
    std::function<bool()> in_conversation;
    std::optional<desktop::FocusedField> focused;
    bool field_fails;
    TalkRoute route;
  } cases[] = {
      {yes, yes, desktop::FocusedField{"Notes", "", false}, false, TalkRoute::Editor},
      {no, yes, desktop::FocusedField{"Notes", "", false}, false, TalkRoute::Conversation},
      {no, no, desktop::FocusedField{"Notes", "", false}, false, TalkRoute::Field},
      {{}, {}, desktop::FocusedField{"Notes", "", false}, false, TalkRoute::Field},
      {no, no, std::nullopt, false, TalkRoute::Voice},
      {no, no, desktop::FocusedField{"Notes", "", false}, true, TalkRoute::Voice},
  };
  for (const Case& c : cases) {
    field->set_field(c.focused);
    field->set_failure(c.field_fails ? std::optional(desktop::InputActionError::failed("read field", "bus gone"))
                                     : std::nullopt);
    auto route = make_talk_route({.editing = c.editing, .in_conversation = c.in_conversation, .field = field}, pool);
    testing::internal::CaptureStderr();
    EXPECT_EQ(route(), c.route);
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find(std::string("talk: press routed to ") + std::string(route_name(c.route))),
              std::string::npos)
        << logged;
  }
  EXPECT_EQ(make_talk_route({}, pool)(), TalkRoute::Voice);
}

TEST(TalkRoute, ASlowFieldQueryIsVoiceAndIsNotAskedAgainWhileItHangs) {
  boost::asio::thread_pool pool(2);
  auto field = std::make_shared<StuckField>();
  auto route = make_talk_route({.field = field, .field_limit = std::chrono::milliseconds(20)}, pool);
  EXPECT_EQ(route(), TalkRoute::Voice);
  EXPECT_EQ(route(), TalkRoute::Voice);
  EXPECT_EQ(field->asked(), 1);
  field->release();
  pool.join();
}

TEST(TalkRoute, FieldIsAskedAgainOnceTheSlowQueryEnded) {
  boost::asio::thread_pool pool(1);
  auto field = std::make_shared<StuckField>();
  auto route = make_talk_route({.field = field, .field_limit = std::chrono::milliseconds(50)}, pool);
  EXPECT_EQ(route(), TalkRoute::Voice);
  field->release();
  // Once released, the field answers, and once that read has ended a press reads it anew.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  TalkRoute later = TalkRoute::Voice;
  while (later != TalkRoute::Field && std::chrono::steady_clock::now() < give_up) later = route();
  EXPECT_EQ(later, TalkRoute::Field);
  while (field->asked() < 2 && std::chrono::steady_clock::now() < give_up) later = route();
  EXPECT_EQ(later, TalkRoute::Field);
  EXPECT_GE(field->asked(), 2);
}

// A field port that tells focus moves: each read takes `delay`, and waits while the gate is shut.
class MovingField final : public desktop::FieldPort {
 public:
  explicit MovingField(bool tells_moves = true) : tells_moves_(tells_moves) {}

  desktop::PortResult<std::optional<desktop::FocusedField>> read_focused_field() override {
    std::unique_lock lock(mutex_);
    ++asked_;
    // A read sees the focus as it was when it began.
    auto field = field_;
    if (once_) field = *std::exchange(once_, std::nullopt);
    opened_.wait(lock, [this] { return open_; });
    const auto delay = delay_;
    lock.unlock();
    std::this_thread::sleep_for(delay);
    lock.lock();
    ++done_;
    ended_.notify_all();
    return field;
  }
  bool watch_focus(std::function<void()> moved) override {
    const std::lock_guard lock(mutex_);
    moved_ = std::move(moved);
    return tells_moves_;
  }

  void move_focus() {
    std::function<void()> moved;
    {
      const std::lock_guard lock(mutex_);
      moved = moved_;
    }
    if (moved) moved();
  }
  void set(std::optional<desktop::FocusedField> field, std::chrono::milliseconds delay) {
    const std::lock_guard lock(mutex_);
    field_ = std::move(field);
    delay_ = delay;
  }
  // The next read alone gives `field`.
  void answer_once(std::optional<desktop::FocusedField> field) {
    const std::lock_guard lock(mutex_);
    once_ = std::move(field);
  }
  void set_open(bool open) {
    const std::lock_guard lock(mutex_);
    open_ = open;
    opened_.notify_all();
  }
  int asked() {
    const std::lock_guard lock(mutex_);
    return asked_;
  }
  // Until every read asked for has returned.
  void wait_reads_done() {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return done_ == asked_; });
  }

 private:
  const bool tells_moves_;
  std::mutex mutex_;
  std::condition_variable opened_;
  std::condition_variable ended_;
  int done_ = 0;
  bool open_ = true;
  std::optional<desktop::FocusedField> field_ = desktop::FocusedField{"Notes", "", false};
  std::chrono::milliseconds delay_{0};
  std::optional<std::optional<desktop::FocusedField>> once_;
  std::function<void()> moved_;
  int asked_ = 0;
};

// Until every task the pool holds now has ended: each of its threads waits until all are waiting.
void drain(boost::asio::thread_pool& pool, int threads) {
  struct Meeting {
    std::mutex mutex;
    std::condition_variable arrived;
    int waiting = 0;
  };
  const auto meeting = std::make_shared<Meeting>();
  const auto meet = [meeting, threads] {
    std::unique_lock lock(meeting->mutex);
    ++meeting->waiting;
    meeting->arrived.notify_all();
    meeting->arrived.wait(lock, [&] { return meeting->waiting > threads; });
  };
  for (int i = 0; i < threads; ++i) boost::asio::post(pool, meet);
  meet();
}

constexpr int kThreads = 2;

// Until every read has returned and the route has taken its answer: a read's port call returns
// before the route keeps what it found.
void wait_reads_taken(MovingField& field, boost::asio::thread_pool& pool) {
  for (int asked = -1; asked != field.asked();) {
    asked = field.asked();
    field.wait_reads_done();
    drain(pool, kThreads);
  }
}

constexpr auto kSlowRead = std::chrono::milliseconds(250);
constexpr auto kStuckRead = std::chrono::milliseconds(1500);

TalkRouteFunction route_for(std::shared_ptr<MovingField> field, boost::asio::thread_pool& pool) {
  return make_talk_route({.field = std::move(field),
                          .field_limit = std::chrono::milliseconds(100),
                          .settle_limit = std::chrono::milliseconds(500)},
                         pool);
}

// Right after a move no answer stands: the press waits for its read, up to the settle limit.
TEST(TalkRoute, AReadSlowerThanTheLimitIsWaitedForAfterAFocusMove) {
  const struct Case {
    bool tells_moves;
    std::chrono::milliseconds delay;
    TalkRoute route;
  } cases[] = {
      {true, kSlowRead, TalkRoute::Field},
      {false, kSlowRead, TalkRoute::Field},
      {true, kStuckRead, TalkRoute::Voice},
      {false, kStuckRead, TalkRoute::Voice},
  };
  for (const Case& c : cases) {
    boost::asio::thread_pool pool(2);
    auto field = std::make_shared<MovingField>(c.tells_moves);
    field->set(desktop::FocusedField{"Notes", "", false}, c.delay);
    auto route = route_for(field, pool);
    field->move_focus();
    EXPECT_EQ(route(), c.route) << "tells moves " << c.tells_moves << ", read of " << c.delay.count() << " ms";
    pool.join();
  }
}

TEST(TalkRoute, AFieldFoundStandsForASlowPressUntilTheFocusMoves) {
  boost::asio::thread_pool pool(kThreads);
  auto field = std::make_shared<MovingField>();
  auto route = route_for(field, pool);
  ASSERT_EQ(route(), TalkRoute::Field);

  // No move since that read: a press on a stuck read takes its answer.
  field->set(desktop::FocusedField{"Notes", "", false}, kStuckRead);
  EXPECT_EQ(route(), TalkRoute::Field);
  wait_reads_taken(*field, pool);

  // After a move the answer is gone: the same stuck read, with the field still there, is Voice.
  field->move_focus();
  EXPECT_EQ(route(), TalkRoute::Voice);
  wait_reads_taken(*field, pool);
  // The move's read has ended since: its answer stands again.
  EXPECT_EQ(route(), TalkRoute::Field);
  wait_reads_taken(*field, pool);

  // "No field" does not stand: a press waits for its read, which finds the field come back.
  field->set(std::nullopt, std::chrono::milliseconds(0));
  ASSERT_EQ(route(), TalkRoute::Voice);
  wait_reads_taken(*field, pool);
  field->set(desktop::FocusedField{"Notes", "", false}, kSlowRead);
  EXPECT_EQ(route(), TalkRoute::Field);
  pool.join();
}

TEST(TalkRoute, APressWaitsPastAReadThatAFocusMoveOvertook) {
  boost::asio::thread_pool pool(kThreads);
  auto field = std::make_shared<MovingField>();
  auto route = route_for(field, pool);
  field->set(std::nullopt, std::chrono::milliseconds(0));
  field->set_open(false);
  field->move_focus();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (field->asked() == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  auto pressed = std::async(std::launch::async, [&route] { return route(); });
  // The focus moves into a field while the first read still looks at the old focus.
  field->set(desktop::FocusedField{"Notes", "", false}, std::chrono::milliseconds(0));
  field->move_focus();
  field->set_open(true);
  EXPECT_EQ(pressed.get(), TalkRoute::Field);
  pool.join();
}

// A field found, then "no field" with no focus move between: one more read settles it.
TEST(TalkRoute, NoFieldRightAfterAFieldWasFoundIsReadOnceMore) {
  boost::asio::thread_pool pool(kThreads);
  auto field = std::make_shared<MovingField>();
  auto route = route_for(field, pool);
  ASSERT_EQ(route(), TalkRoute::Field);
  wait_reads_taken(*field, pool);

  field->answer_once(std::nullopt);
  EXPECT_EQ(route(), TalkRoute::Field);
  wait_reads_taken(*field, pool);
  EXPECT_EQ(field->asked(), 3);

  field->set(std::nullopt, std::chrono::milliseconds(0));
  EXPECT_EQ(route(), TalkRoute::Voice);
  wait_reads_taken(*field, pool);
  EXPECT_EQ(route(), TalkRoute::Voice);
  pool.join();
}

TEST(TalkRoute, FocusMovesReadTheFieldBeforeAnyPressAndABurstReadsItOnceMore) {
  boost::asio::thread_pool pool(kThreads);
  auto field = std::make_shared<MovingField>();
  auto route = route_for(field, pool);
  field->set_open(false);
  field->move_focus();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (field->asked() == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  ASSERT_EQ(field->asked(), 1) << "a move read nothing";
  for (int i = 0; i < 5; ++i) field->move_focus();
  field->set_open(true);
  while (field->asked() < 2 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  wait_reads_taken(*field, pool);
  EXPECT_EQ(field->asked(), 2);

  // The last move was read: a press on a stuck read now takes that answer.
  field->set(std::nullopt, kStuckRead);
  EXPECT_EQ(route(), TalkRoute::Field);
  pool.join();
}

}  // namespace
}  // namespace zanvel::agent
