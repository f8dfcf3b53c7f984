#include "core/agent/talk_route.h"

#include <condition_variable>
#include <mutex>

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
  // Presses are Voice until the released query has ended, then the field answers again.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  TalkRoute later = TalkRoute::Voice;
  while (later != TalkRoute::Field && std::chrono::steady_clock::now() < give_up) later = route();
  EXPECT_EQ(later, TalkRoute::Field);
  EXPECT_GE(field->asked(), 2);
}

}  // namespace
}  // namespace zanvel::agent
