// The turn commands through the dispatch frame: argument checks, null answers, the events of a
// streamed turn and the cancel.
#include "app/chat_commands/turn_stream.h"

#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "core/chat/scripted_model_for_tests.h"
#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::chat_commands {
namespace {

using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;
using chat::testing::reply_chunk;

class TurnCommands : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    model_ = std::make_unique<chat::testing::ScriptedModel>(*runtime_);
    auto provider = chat::testing::provider_for(scratch_.path(), model_->base(), *runtime_);
    auto state = std::make_shared<ChatCommandState>();
    state->turns = make_running_turns(*runtime_, provider, [this](const Json& payload) {
      std::lock_guard lock(mutex_);
      events_.push_back(payload);
    });
    states_.manage(state);
    auto table = std::make_shared<commands::CommandTable>();
    add_turn_commands(*table);
    ASSERT_TRUE(table->faults().empty());
    dispatcher_ = std::make_unique<commands::Dispatcher>(
        table, commands::CoreHandles{.states = &states_, .app = nullptr, .runtime = runtime_.get()});
  }
  void TearDown() override {
    states_.get<ChatCommandState>()->turns->cancel_all();
    model_.reset();
  }

  commands::CommandResult call(std::string name, Ordered args) {
    std::optional<commands::CommandResult> got;
    const bool taken = dispatcher_->handle(shell::InvokeRequest{std::move(name), std::move(args), "chat"},
                                           [&](commands::CommandResult result) { got = std::move(result); });
    EXPECT_TRUE(taken);
    return got.value_or(std::unexpected(std::string("no reply")));
  }
  std::vector<Json> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  util::testing::ScratchDir scratch_;
  std::unique_ptr<chat::testing::ScriptedModel> model_;
  shell::ManagedStates states_;
  std::unique_ptr<commands::Dispatcher> dispatcher_;
  mutable std::mutex mutex_;
  std::vector<Json> events_;
};

TEST_F(TurnCommands, StartAnswersNullAndStreamsTheTurnAsEvents) {
  const Json chunk = reply_chunk({Json{{"text", "Hi"}}});
  model_->script({{{chunk}}});
  EXPECT_EQ(call("chat_turn_start", Ordered{{"turnId", "t1"}, {"model", "gemini-3.8-flash"}, {"body", 5}}),
            commands::CommandResult(nullptr));
  ASSERT_TRUE(runtime::testing::eventually([&] { return events().size() == 2; }));
  EXPECT_EQ(events(), (std::vector<Json>{chat::turn_chunk_event("t1", chunk), chat::turn_done_event("t1")}));
  EXPECT_EQ(model_->bodies().at(0), Json(5));
}

TEST_F(TurnCommands, MissingOrMistypedArgumentsFailBeforeAnyTurnStarts) {
  const Ordered cases[] = {
      Ordered{{"model", "m"}, {"body", Ordered::object()}},
      Ordered{{"turnId", nullptr}, {"model", "m"}, {"body", Ordered::object()}},
      Ordered{{"turnId", 3}, {"model", "m"}, {"body", Ordered::object()}},
      Ordered{{"turnId", "t"}, {"body", Ordered::object()}},
      Ordered{{"turnId", "t"}, {"model", "m"}},
  };
  for (const Ordered& args : cases) {
    EXPECT_FALSE(call("chat_turn_start", args).has_value()) << args.dump();
  }
  EXPECT_FALSE(call("chat_turn_cancel", Ordered::object()).has_value());
  EXPECT_FALSE(call("chat_turn_failed", Ordered{{"error", 5}}).has_value());
  EXPECT_EQ(call("chat_turn_failed", Ordered{{"error", "provider error: 500"}}), commands::CommandResult(nullptr));
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(model_->request_count(), 0u);
}

TEST_F(TurnCommands, CancelStopsTheTurnAndUnknownIdsAnswerNull) {
  model_->script({{{reply_chunk({Json{{"text", "a"}}}), reply_chunk({Json{{"text", "b"}}})}, true}});
  EXPECT_EQ(call("chat_turn_cancel", Ordered{{"turnId", "nobody"}}), commands::CommandResult(nullptr));
  EXPECT_TRUE(call("chat_turn_start", Ordered{{"turnId", "t2"}, {"model", "m"}, {"body", Ordered::object()}}));
  ASSERT_TRUE(runtime::testing::eventually([&] { return model_->holding() && events().size() == 1; }));
  EXPECT_EQ(call("chat_turn_cancel", Ordered{{"turnId", "t2"}}), commands::CommandResult(nullptr));
  model_->release();
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  EXPECT_EQ(events().size(), 1u);
  EXPECT_FALSE(states_.get<ChatCommandState>()->turns->contains("t2"));
}

}  // namespace
}  // namespace zanvel::chat_commands
