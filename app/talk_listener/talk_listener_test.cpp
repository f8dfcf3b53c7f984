#include "app/talk_listener/talk_listener.h"

#include <gtest/gtest.h>

#include "app/context/context_shell_for_tests.h"
#include "app/shell/pump_for_tests.h"
#include "app/writer_bridge/bridge.h"
#include "core/agent/scripted_talk_key.h"
#include "core/chat/memory_repo.h"
#include "core/desktop/memory_ports.h"
#include "core/runtime/task.h"
#include "core/runtime/testing.h"
#include "core/settings/settings_store.h"
#include "core/util/test_scratch.h"
#include "core/writer/dictation_doubles_for_tests.h"
#include "core/writer/field_records_for_tests.h"
#include "core/writer/scripted_model.h"

namespace zanvel::talk_listener {
namespace {

using agent::TalkGesture;

class TalkListenerForward : public runtime::testing::RuntimeFixture {};

TEST_F(TalkListenerForward, HandsToggleAndHoldsToTheAgentTheRestToTheWriterAndLogsEveryGesture) {
  auto [handle, mailbox] = agent::open_agent_queues();
  auto [sender, gestures] = runtime::channel<TalkGesture>(agent::kGestureQueueCapacity);
  for (auto gesture : {TalkGesture::Toggle, TalkGesture::Edit, TalkGesture::HoldStarted, TalkGesture::HoldReleased,
                       TalkGesture::DictationStarted, TalkGesture::HoldCancelled}) {
    ASSERT_TRUE(sender.try_send(gesture));
  }
  { auto done = std::move(sender); }
  AgentLookup agent = [handle = handle]() -> std::optional<agent::AgentHandle> { return handle; };
  std::vector<TalkGesture> to_writer;
  WriterGestures writer = [&to_writer](TalkGesture gesture) -> boost::asio::awaitable<void> {
    to_writer.push_back(gesture);
    co_return;
  };
  ASSERT_TRUE(runtime::testing::run_bounded(*runtime_, forward_gestures(std::move(gestures), agent, writer)));
  EXPECT_EQ(to_writer, (std::vector{TalkGesture::Edit, TalkGesture::DictationStarted}));
  std::vector<TalkGesture> forwarded;
  while (auto command = mailbox.commands.try_recv()) {
    forwarded.push_back(std::get<agent::command::Gesture>(*command).gesture);
  }
  EXPECT_EQ(forwarded, (std::vector{TalkGesture::Toggle, TalkGesture::HoldStarted, TalkGesture::HoldReleased,
                                    TalkGesture::HoldCancelled}));
  const std::string log = util::testing::log_text();
  EXPECT_NE(log.find("talk: right Ctrl gesture Edit"), std::string::npos);
  EXPECT_NE(log.find("talk: right Ctrl gesture HoldCancelled"), std::string::npos);
}

// The started listener in an app with the writer: a double tap in a field opens the edit bar,
// and a tap while it is open sends the draft.
using TalkListenerInApp = context::testing::ContextShellTest;

TEST_F(TalkListenerInApp, DoubleTapInAFieldOpensTheEditBarAndATapSendsIt) {
  if (!ready()) return;
  std::unique_ptr<shell::Shell> app = std::move(shell_);
  auto runtime = runtime::Runtime::create({.workers = 2, .blocking_threads = 1});
  ASSERT_TRUE(runtime);
  util::testing::ScratchDir home;
  auto settings = settings::SettingsStore::open(home.path(), {});
  ASSERT_TRUE(settings);
  auto field = std::make_shared<desktop::MemoryField>();
  field->set_field(writer::testing::text_field("hello", 5));
  auto model = std::make_shared<writer::ScriptedWriterModel>();
  model->set_reply(writer::scripted::plain_replace());
  auto service = std::make_shared<writer::WriterService>(
      writer::WriterPorts{field, model, chat::open_repo_memory(home.path()), *settings,
                          std::make_shared<writer::NullWindowContext>(), std::make_shared<writer::NullDictationTranscriber>()});
  ASSERT_TRUE(app->states().manage(
      std::make_shared<writer_bridge::WriterBridge>(service, std::make_shared<writer::testing::FakeMicrophone>())));
  auto key = std::make_shared<agent::ScriptedTalkKey>();
  start(*app, **runtime, key, field);
  ASSERT_TRUE(shell::testing::pump_until([&] { return key->running(); }));

  auto tap = [&] {
    ASSERT_TRUE(key->push(desktop::TalkKeyKind::Press));
    shell::testing::pump_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(key->push(desktop::TalkKeyKind::Release));
    shell::testing::pump_for(std::chrono::milliseconds(30));
  };
  tap();
  tap();
  ASSERT_TRUE(shell::testing::pump_until([&] { return service->is_editing(); }, std::chrono::seconds(5)));
  tap();
  EXPECT_TRUE(shell::testing::pump_until([&] { return !field->writes().empty(); }, std::chrono::seconds(5)));
  key->end();
  (*runtime)->shutdown();
}

}  // namespace
}  // namespace zanvel::talk_listener
